#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The display-name filter: every reading of a name brought back to plain
// a-to-z form (case, accents, umlauts either way, look-alike letters, leet,
// separators, repeated letters, Cyrillic and Greek by sound), the search of
// the word lists in them with harmless words covering finds, and the full
// check of a display name's form before it is stored. The check itself
// keeps no state.
namespace quorvel::badwords {

// One reading of a name: its text (UTF-8), and whether repeats were
// collapsed or umlaut vowels stand as placeholders (U+0001 to U+0003).
struct Lesart {
  std::string text;
  bool koll = false;
  bool lose = false;
  bool operator==(const Lesart&) const = default;
};

struct Listen {
  std::vector<std::string> schwer;
  std::vector<std::string> mild;
  std::vector<std::string> fueller;
  std::vector<std::string> harmlos;
  std::vector<std::string> fremdschrift;  // compared in NFKC
  std::set<std::string> mild_nur_wort;
};

inline constexpr std::size_t MIN_ZEICHEN = 4;
inline constexpr std::size_t MIN_ZEICHEN_CJK = 2;
inline constexpr std::size_t MAX_ZEICHEN = 20;
inline constexpr std::size_t _MIN_KOLLABIERT = 4;

// The built-in lists of assets/namensfilter/.
Listen standard_listen();
// The lists in use: the built-in ones unless others were set.
void setze_listen(Listen listen);

std::vector<Lesart> _varianten(std::string_view name);
std::vector<std::string> _tokens(std::string_view name);
std::string _fold_fremd(std::string_view name);
std::string _umschrift(std::string_view name);
std::string _fold(std::string_view s, bool digraf = false);
std::string _norm(std::string_view name, bool digraf = false, bool l_leet = false);
std::string _norm_plain(std::string_view name, bool digraf = false);
std::string _lose(std::string_view token);
std::string _only_az(std::string_view s);
std::string _collapse(std::string_view s);

bool is_allowed(std::string_view name);
// "" (passes), "leer", "format", "zu_kurz" or "wort".
std::string pruefe_name(std::string_view name, std::string_view bestand = {});
std::size_t sichtbare_zeichen(std::string_view name);
bool _ist_cjk(char32_t ch);
std::size_t min_zeichen(std::string_view name);

}  // namespace quorvel::badwords
