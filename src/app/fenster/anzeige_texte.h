#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Texts that the dictation's live displays, piece seams and error ends
// share, so each rule exists once.
namespace quorvel::fenster {

// Most characters of earlier text carried into the next piece's prompt.
inline constexpr std::size_t NAHT_KONTEXT_ZEICHEN = 200;

// What the subtitle box and the pill may show of a raw recognised text: the
// stripped text, or nothing when it is only a ghost phrase or noise
// markers. Never raises: on an error the raw text shows.
std::string anzeige_ohne_geist(const std::string& text, const std::optional<std::string>& sprache) noexcept;

// The prompt of the next piece: the dictionary prompt and the tail of the
// preceding piece's text, so a sentence across the seam keeps its start;
// none when there is neither.
std::optional<std::string> naht_prompt(const std::optional<std::string>& basis,
                                       const std::optional<std::string>& vorher);

// "The first N words were already recognised ..." for the ends of a
// dictation that lost the rest.
std::string teil_im_verlauf_text(std::int64_t woerter);

// The pill's short sentence for a dictation error code; never raises.
std::string pille_kurz(const std::string& code, bool wiederholbar) noexcept;

}  // namespace quorvel::fenster
