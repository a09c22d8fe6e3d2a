#pragma once

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// What every rule of the rule stage needs to know about a text: its words,
// its sentence starts and ends, and the words that belong to the user.
// Offsets count code points, ends are exclusive.
namespace quorvel::nachbearbeitung {

using Text = std::u32string;
using Aenderungen = std::vector<std::string>;
using Geschuetzt = std::set<std::u32string>;
using Begriffe = std::map<std::u32string, std::u32string>;

struct Wort {
  std::size_t von;
  std::size_t bis;
};

// Narrow and wide sentence closers and the comma marks of all scripts.
inline constexpr std::u32string_view SATZSCHLUSS = U".!?\u2026\n\r";
inline constexpr std::u32string_view SCHLUSS_WEIT = U".!?\u2026\n\r\u3002\uFF01\uFF1F\u0964\u06D4\u061F";
inline constexpr std::u32string_view KOMMA_ZEICHEN = U",\u060C\u061B\u3001\uFF0C";
inline constexpr std::u32string_view OEFFNENDE_ZEICHEN = U"\"'\u201E\u00BB\u201A\u2039([";

bool ist_wortzeichen(char32_t c);  // one letter of the word class
// Maximal runs of the word class, left to right.
std::vector<Wort> woerter(std::u32string_view text);
// Maximal runs of word characters and hyphens.
std::vector<Wort> woerter_weit(std::u32string_view text);
// Maximal runs of letters (BUCHSTABE).
std::vector<Wort> buchstabenlaeufe(std::u32string_view text);
// One or more spaces or tabs and nothing else.
bool nur_leerraum(std::u32string_view gap);

inline std::u32string_view stueck(std::u32string_view text, const Wort& w) {
  return text.substr(w.von, w.bis - w.von);
}

// Sentence starts, ascending and without duplicates.
std::vector<std::size_t> _satzanfaenge(std::u32string_view text, bool ist_textanfang);
std::vector<std::size_t> _satzanfaenge_weit(std::u32string_view text, bool ist_textanfang);
bool ist_anfang(const std::vector<std::size_t>& anfaenge, std::size_t pos);

std::size_t _satzende(std::u32string_view text, std::size_t ab);
std::vector<std::size_t> _satzschluesse(std::u32string_view text);
std::size_t _satzende_ab(const std::vector<std::size_t>& schluesse, std::size_t ab,
                         std::size_t laenge);
std::size_t _satzende_weit(std::u32string_view text, std::size_t ab);

// The lower-case words of the user's dictionary that no rule changes.
Geschuetzt _geschuetzte_woerter(const nlohmann::ordered_json* woerterbuch);
// Lower case to the user's spelling of qualifying single-word terms; the same
// sequence gives the same shared map while it stays among the last eight used.
std::shared_ptr<const Begriffe> _eigene_begriffe(const std::vector<std::u32string>& begriffe);

}  // namespace quorvel::nachbearbeitung
