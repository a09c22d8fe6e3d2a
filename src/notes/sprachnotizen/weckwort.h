#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Fuzzy matching of the wake phrase ("Hey Quorvel") and the stop phrase
// ("Quorvel stopp") in recognised text, and the cleaning of a finished
// transcript. Pure functions over fixed tables; includes core/text only.
namespace quorvel::sprachnotizen::weckwort {

// One word of a text: its span in code points and its normalised form
// (lower case, umlauts and ß spelt out, a few accents dropped, only letters
// and numbers kept).
struct Wort {
  std::size_t von = 0;
  std::size_t bis = 0;
  std::u32string norm;
  bool operator==(const Wort&) const = default;
};

std::vector<Wort> zerlegen(std::u32string_view text);
// Letters that sound alike made equal, doubled letters collapsed.
std::u32string falten(std::u32string_view s);
// Plain Levenshtein distance over code points (a swap costs two).
std::size_t editierdistanz(std::u32string_view a, std::u32string_view b);
std::size_t editierdistanz(std::string_view a, std::string_view b);

// The ordinary words and fragments that only look like the name; the
// matching is defined over them, and a test can take one away to see that
// it is needed.
struct Ausnahmen {
  std::vector<std::u32string> echte_woerter;    // never the name
  std::vector<std::u32string> geraete_woerter;  // not the name in strict mode
  std::vector<std::u32string> name_anfaenge;    // name beginnings of a garbled stop phrase
  std::vector<std::u32string> name_nie;         // ordinary words that begin like those
  std::vector<std::u32string> name_vor_stopp;   // heard for the name before "stopp" only
};
const Ausnahmen& ausnahmen();

bool ist_name(std::u32string_view norm, bool locker, const Ausnahmen& a = ausnahmen());
bool ist_hey(std::u32string_view norm);
bool ist_stopp(std::u32string_view norm);

// (first word, one past the last) of the wake phrase; with `ohne_hey` the
// name alone counts too, unless a stop word follows it.
std::optional<std::pair<std::size_t, std::size_t>> weckwort_finden(const std::vector<Wort>& w, bool ohne_hey,
                                                                   const Ausnahmen& a = ausnahmen());
// Index of the first word of the stop phrase (a greeting before the name included).
std::optional<std::size_t> stopp_finden(const std::vector<Wort>& w, const Ausnahmen& a = ausnahmen());

// UTF-8 in and out; invalid bytes read as U+FFFD.
bool enthaelt_weckwort(std::string_view text);
std::string name_korrigieren(std::string_view text);
bool endet_mit_stopp(std::string_view text);
bool endet_mit_stopp_nach_pause(std::string_view text);
std::string bereinigen(std::string_view text);

}  // namespace quorvel::sprachnotizen::weckwort
