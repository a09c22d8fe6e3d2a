#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dictation/textrules/cleanup_settings.h"

// The cosmetic cleanup (the user's taste: line breaks, spoken commands,
// fillers, comma level, spacing, capitals), the whole-word boundaries shared
// by the text stages, and the blockwords.
namespace quorvel::cleanup {

std::string clean(std::string_view text, const CleanupSettings& cfg = {});
std::u32string clean(std::u32string_view text, const CleanupSettings& cfg = {});
std::u32string _capitalize_sentences(std::u32string_view text);

// Combining marks that count as part of a word, as the inside of a class.
inline constexpr std::u32string_view MARKEN =
    U"\\x{300}-\\x{36f}\\x{591}-\\x{5c7}\\x{64b}-\\x{65f}\\x{670}";

// Whether the first character of `zeichen` belongs to a script written
// without spaces between words.
bool ohne_wortgrenze(std::u32string_view zeichen);
// Look-behind and look-ahead fragments that make `wort` match only as a whole;
// empty on a side written in a script without spaces.
std::pair<std::u32string, std::u32string> wortgrenzen(std::u32string_view wort);
// Unpaired surrogate halves become U+FFFD; a valid pair stays.
std::u32string ohne_lose_surrogate(std::u32string_view text);
std::u16string ohne_lose_surrogate(std::u16string_view text);

std::u32string _bw_pattern(std::u32string_view word);
// Blockwords masked ("mask", any mode but "omit") or removed ("omit").
// Raises when the words cannot be matched (text::RegexError), never hands
// the unmasked text back.
std::string apply_blockwords(std::string_view text, const std::vector<std::string>& words,
                             std::string_view mode = "mask");

// The filler step of the cleanup.
std::u32string _remove_fillers(std::u32string_view text, const std::vector<std::string>& fillers);
std::vector<std::pair<std::size_t, std::size_t>> _einschub_stellen(std::u32string_view text);

}  // namespace quorvel::cleanup
