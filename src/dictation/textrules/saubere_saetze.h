#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Auto-edit without a model: cutting marked stretches out of a dictation with
// the punctuation around them repaired, removing dispensable filler particles
// and resolving explicit spoken self-corrections. Offsets count code points.
// No function lets an error reach its caller: doubt keeps the text.
namespace quorvel::saubere_saetze {

using Text = std::u32string;
using Stelle = std::pair<std::size_t, std::size_t>;  // (start, end), end exclusive

struct SchnittOptionen {
  std::u32string sprache = U"de";  // "de", "en", or empty for no known language
  bool gross = true;               // a cut capitalised sentence start passes its capital on
  bool textanfang = true;          // the text begins at a sentence start
  bool rechtskomma_mit = true;     // a comma right after a span goes with it
};

Text entferne_stellen(const Text& text, std::vector<Stelle> stellen,
                      const SchnittOptionen& optionen = {});

// Cuts each of the given runs (sorted, apart) as one piece, the last first, as
// if entferne_stellen had been called once per run.
Text schneide_einzeln(const Text& text, const std::vector<Stelle>& laeufe,
                      const SchnittOptionen& optionen);

// Whether one comma belongs between `vor` and `nach` where a piece was cut.
bool _braucht_komma(std::u32string_view vor, std::u32string_view nach,
                    std::u32string_view sprache);

std::vector<Stelle> finde_fuellpartikel(const Text& text, std::u32string_view code);
// The new text and the number of particles removed.
std::pair<Text, int> entferne_fuellpartikel(const Text& text, std::u32string_view code);

// The new text and the number of self-corrections resolved (at most six).
std::pair<Text, int> loese_selbstkorrektur(const Text& text, std::u32string_view code);

}  // namespace quorvel::saubere_saetze
