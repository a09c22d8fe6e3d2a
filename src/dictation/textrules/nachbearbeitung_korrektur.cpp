#include <optional>
#include <unordered_set>

#include "core/text/chars.h"
#include "dictation/textrules/muster.h"
#include "dictation/textrules/nachbearbeitung_regeln.h"
#include "dictation/textrules/saubere_saetze.h"

// Spoken self-corrections: the marked ones through the auto-edit resolver, and
// a signal word set between commas.
namespace quorvel::nachbearbeitung {
namespace {

const std::unordered_set<std::u32string> KORREKTUR_SIGNAL{
    U"äh",    U"ähm",   U"aeh",   U"ah",         U"nein",          U"nee",
    U"quatsch", U"sorry", U"pardon", U"verzeihung", U"entschuldigung"};

bool nur_komma(std::u32string_view luecke) { return text::strip(luecke) == U","; }

// The first signal word between two commas, and how many words before it go.
struct Schnitt {
  std::size_t von;
  std::size_t bis;
  std::u32string alt;
};

std::optional<Schnitt> finde_schnitt(const Text& text) {
  const auto tokens = woerter(text);
  const std::u32string_view t(text);
  const auto luecke = [&](std::size_t a) {
    return t.substr(tokens[a].bis, tokens[a + 1].von - tokens[a].bis);
  };
  for (std::size_t i = 1; i + 1 < tokens.size(); ++i) {
    if (KORREKTUR_SIGNAL.count(text::lower(stueck(t, tokens[i]))) == 0) continue;
    if (!nur_komma(luecke(i - 1)) || !nur_komma(luecke(i))) continue;
    std::size_t kandidat = 1;
    for (const std::size_t k : {3, 2}) {
      if (i < k || i + k >= tokens.size()) continue;
      if (text::lower(stueck(t, tokens[i - k])) == text::lower(stueck(t, tokens[i + 1]))) {
        kandidat = k;
        break;
      }
    }
    std::u32string alt;
    for (std::size_t k = i - kandidat; k < i; ++k) {
      alt += (alt.empty() ? U"" : U" ") + std::u32string(stueck(t, tokens[k]));
    }
    return Schnitt{tokens[i - kandidat].von, tokens[i + 1].von, std::move(alt)};
  }
  return std::nullopt;
}

}  // namespace

Text _regel_korrektur_aufloesen(const Text& text, std::u32string_view code,
                                Aenderungen& aenderungen) {
  auto [neu, anzahl] = saubere_saetze::loese_selbstkorrektur(text, code);
  if (anzahl != 0) {
    aenderungen.push_back(
        textrules::zaehlzeile("Selbstkorrektur aufgeloest (", static_cast<std::size_t>(anzahl)));
  }
  return neu;
}

Text _regel_selbstkorrektur(const Text& text, Aenderungen& aenderungen) {
  Text aktuell = text;
  std::vector<std::u32string> gruppen;
  while (const auto schnitt = finde_schnitt(aktuell)) {
    aktuell.erase(schnitt->von, schnitt->bis - schnitt->von);
    gruppen.push_back(schnitt->alt);
  }
  if (gruppen.empty()) return text;
  aenderungen.push_back(textrules::namenzeile("Selbstkorrektur angewandt: ", gruppen));
  return aktuell;
}

}  // namespace quorvel::nachbearbeitung
