#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The last test of a text before it reaches the window. A recogniser that got
// stuck leaves one visible character, one word or a short group of words many
// times in a row; such a text is refused whole and never shortened, since a
// window cannot give back what was typed into it. Pure text logic: every
// position and count is a Unicode code point, and nothing is kept between
// calls.
namespace quorvel::injector {

// Each limit counts as reached at that number or more.
inline constexpr std::int64_t SALAT_LAUF = 24;
inline constexpr std::size_t SALAT_WORT_MAL = 20;
inline constexpr std::size_t SALAT_GRUPPE_MAL = 8;
inline constexpr std::size_t SALAT_GRUPPE_MAX = 6;
inline constexpr std::size_t SALAT_WORTLAUT_MAX = 40;
// How much of its emitted text a stream shows the word measure, so that a
// loop of the largest group at its limit fits in with room to spare.
inline constexpr std::size_t SALAT_SCHWANZ = SALAT_GRUPPE_MAX * SALAT_GRUPPE_MAL * 24;

inline constexpr std::string_view MELDUNG_SALAT =
    "Quorvel hat nichts eingefügt: in der Erkennung stand ein Zeichen {lauf} mal hintereinander. Das ist kein "
    "Text, und im Fenster wäre es Zeichensalat. Deine Zwischenablage ist unberührt, und dein Diktat steht "
    "vollständig in Quorvel unter „Letztes Diktat“ - dort kannst du es ansehen und kopieren.";
inline constexpr std::string_view MELDUNG_SALAT_WORT =
    "Quorvel hat nichts eingefügt: die Erkennung hat sich verhakt und „{wortlaut}“ {mal} mal hintereinander "
    "wiederholt. Das ist kein Text, und im Fenster wäre es Kauderwelsch. Deine Zwischenablage ist unberührt, und "
    "dein Diktat steht vollständig in Quorvel unter „Letztes Diktat“ - dort kannst du es ansehen und kopieren.";
inline constexpr std::string_view SALAT_STROM_ZEICHEN_KEY = "inject.salat.strom_zeichen";
inline constexpr std::string_view SALAT_STROM_ZEICHEN_REST_KEY = "inject.salat.strom_zeichen_rest";
inline constexpr std::string_view SALAT_STROM_WORT_KEY = "inject.salat.strom_wort";
inline constexpr std::string_view SALAT_STROM_WORT_REST_KEY = "inject.salat.strom_wort_rest";

// The run of equal characters a text ends with: the character and how often
// it stands at the very end. No character: nothing was put out yet.
struct Lauf {
  std::optional<char32_t> zeichen;
  std::int64_t laenge = 0;

  bool operator==(const Lauf&) const = default;
};

// Both empty: the text may pass. Otherwise `meldung` is the sentence to the
// user and `protokoll` a line for the app log without any dictated text.
struct Salatbefund {
  std::string meldung;
  std::string protokoll;

  explicit operator bool() const { return !meldung.empty(); }
};

// `lauf` is the run carry and `vorlauf` the last up to SALAT_SCHWANZ
// characters of what this dictation already put out, `fenster` all of it.
Salatbefund salatbefund(std::u32string_view text, const Lauf& lauf = {}, std::u32string_view vorlauf = {},
                        std::u32string_view fenster = {});
// A whole dictation in one go, nothing put out before it.
Salatbefund salatbefund(std::string_view text);

// The longest run of one visible character, a run that continues the carry
// counted with its full length, and the carry at the end of `text`.
struct Laufmass {
  std::int64_t hoechst = 0;
  Lauf ende;
};
Laufmass _laufmass(std::u32string_view text, const Lauf& lauf = {});

// A word is a maximal run of letters and characters with a numeric value;
// everything else, the underscore and combining marks included, separates.
struct Wortstelle {
  std::size_t start;
  std::size_t ende;
  std::u32string wort;  // lower-cased
};
std::vector<Wortstelle> _wortstellen(std::u32string_view text);
std::vector<std::u32string> _woerter(std::span<const Wortstelle> stellen);

// Whether `gruppe` stands in `woerter` word for word from index `ab` on.
bool _steht_ab(std::span<const std::u32string> woerter, std::size_t ab, std::span<const std::u32string> gruppe);

// True when the group is not itself a shorter group repeated.
bool _unteilbar(std::span<const std::u32string> gruppe);

}  // namespace quorvel::injector
