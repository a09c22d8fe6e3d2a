#include "dictation/injection/injector/salat.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/text/chars.h"
#include "core/text/utf.h"
#include "dictation/injection/injector/uebersetzung.h"

namespace quorvel::injector {
namespace {

using Woerter = std::vector<std::u32string>;

bool sichtbar(char32_t c) { return !text::is_space(c); }

// The strongest direct repetition of a word group: how many times it stands
// in a row, its size in words and its words joined by single blanks.
struct Wortmass {
  std::size_t mal = 0;
  std::size_t n = 0;
  std::u32string wortlaut;
};

std::size_t wort_grenze(std::size_t n) { return n == 1 ? SALAT_WORT_MAL : SALAT_GRUPPE_MAL; }

std::u32string verbunden(std::span<const std::u32string> gruppe) {
  std::u32string wortlaut;
  for (const auto& wort : gruppe) {
    wortlaut += (wortlaut.empty() ? U"" : U" ") + wort;
  }
  return wortlaut;
}

// The winner is the repetition that reaches furthest relative to its own
// limit, so the strongest one is garbled whenever any is; on equal weight the
// smaller group and then the earlier place wins.
Wortmass wortmass(std::u32string_view text) {
  const Woerter woerter = _woerter(_wortstellen(text));
  double bestes_gewicht = 0.0;
  Wortmass bestes;
  for (std::size_t n = 1; n <= SALAT_GRUPPE_MAX; ++n) {
    std::size_t i = 0;
    while (i + n <= woerter.size()) {
      const std::span<const std::u32string> gruppe(woerter.data() + i, n);
      if (!_unteilbar(gruppe)) {
        ++i;
        continue;
      }
      std::size_t mal = 1;
      std::size_t j = i + n;
      while (j + n <= woerter.size() && _steht_ab(woerter, j, gruppe)) {
        ++mal;
        j += n;
      }
      if (mal < 2) {
        ++i;
        continue;
      }
      const double gewicht = static_cast<double>(mal) / static_cast<double>(wort_grenze(n));
      if (gewicht > bestes_gewicht) {
        bestes_gewicht = gewicht;
        bestes = {mal, n, verbunden(gruppe)};
      }
      i = j;
    }
  }
  return bestes;
}

bool ist_wortsalat(std::size_t mal, std::size_t n) { return n > 0 && mal >= wort_grenze(n); }

// How many characters at the window's end belong to the run that breaks the
// limit over the seam; a long run further inside the refused text leaves the
// window's characters correct.
std::size_t falsch_zeichen(std::u32string_view fenster, const Lauf& lauf, std::u32string_view text) {
  if (fenster.empty() || !lauf.zeichen || !sichtbar(*lauf.zeichen) || lauf.laenge <= 0) {
    return 0;
  }
  const char32_t zeichen = *lauf.zeichen;
  const std::size_t im_fenster = std::min(static_cast<std::size_t>(lauf.laenge), fenster.size());
  const auto fenster_ende = fenster.substr(fenster.size() - im_fenster);
  if (std::any_of(fenster_ende.begin(), fenster_ende.end(), [&](char32_t c) { return c != zeichen; })) {
    return 0;
  }
  const auto vorn = static_cast<std::int64_t>(
      std::find_if(text.begin(), text.end(), [&](char32_t c) { return c != zeichen; }) - text.begin());
  return lauf.laenge + vorn >= SALAT_LAUF ? im_fenster : 0;
}

// How many characters at the window's end already belong to the word loop:
// everything from its first word on, with what lies between and after. The
// window may stop anywhere inside a group, its last word cut.
std::size_t falsch_am_ende(std::u32string_view fenster, Woerter gruppe) {
  std::erase(gruppe, std::u32string());
  if (fenster.empty() || gruppe.empty()) {
    return 0;
  }
  const auto stellen = _wortstellen(fenster);
  if (stellen.empty()) {
    return 0;
  }
  const std::size_t n = gruppe.size();
  std::size_t bestes = 0;
  for (std::size_t phase = 0; phase < n; ++phase) {
    if (!gruppe[phase].starts_with(stellen.back().wort)) {
      continue;
    }
    std::size_t treffer = 1;
    std::size_t k = phase;
    for (std::size_t w = stellen.size() - 1; w > 0; --w) {
      k = (k + n - 1) % n;
      if (stellen[w - 1].wort != gruppe[k]) {
        break;
      }
      ++treffer;
    }
    bestes = std::max(bestes, treffer);
  }
  return bestes == 0 ? 0 : fenster.size() - stellen[stellen.size() - bestes].start;
}

// Without a window nothing was inserted, and the fixed sentence says so; with
// one the sentence tells how much of the window's text is correct.
std::string stromsatz(std::string_view key, std::string_view key_rest, std::u32string_view fenster,
                      std::size_t falsch, std::string ohne_fenster, Werte werte) {
  if (fenster.empty()) {
    return ohne_fenster;
  }
  werte["zeichen"] = std::to_string(fenster.size());
  if (falsch > 0) {
    werte["falsch"] = std::to_string(falsch);
    return t(std::string(key_rest), werte);
  }
  return t(std::string(key), werte);
}

Salatbefund zeichensalat(std::int64_t lauf_mal, const Lauf& lauf, std::u32string_view text,
                         std::u32string_view fenster) {
  const std::size_t falsch = falsch_zeichen(fenster, lauf, text);
  const std::string lauf_text = std::to_string(lauf_mal);
  return {stromsatz(SALAT_STROM_ZEICHEN_KEY, SALAT_STROM_ZEICHEN_REST_KEY, fenster, falsch,
                    fmt::format(fmt::runtime(MELDUNG_SALAT), fmt::arg("lauf", lauf_text)), {{"lauf", lauf_text}}),
          fmt::format("ein Zeichen steht {} mal hintereinander (Grenze {}), davon {} im Fenster", lauf_mal,
                      SALAT_LAUF, falsch)};
}

Woerter an_blanks_geteilt(std::u32string_view wortlaut) {
  Woerter teile;
  std::size_t anfang = 0;
  for (std::size_t i = 0; i <= wortlaut.size(); ++i) {
    if (i == wortlaut.size() || text::is_space(wortlaut[i])) {
      if (i > anfang) {
        teile.emplace_back(wortlaut.substr(anfang, i - anfang));
      }
      anfang = i + 1;
    }
  }
  return teile;
}

Salatbefund wortsalat(const Wortmass& mass, std::u32string_view fenster) {
  const std::size_t falsch = falsch_am_ende(fenster, an_blanks_geteilt(mass.wortlaut));
  std::u32string kurz(mass.wortlaut.substr(0, SALAT_WORTLAUT_MAX));
  if (mass.wortlaut.size() > SALAT_WORTLAUT_MAX) {
    kurz += U'\u2026';
  }
  const std::string wortlaut = text::to_utf8(kurz);
  const std::string mal = std::to_string(mass.mal);
  return {stromsatz(SALAT_STROM_WORT_KEY, SALAT_STROM_WORT_REST_KEY, fenster, falsch,
                    fmt::format(fmt::runtime(MELDUNG_SALAT_WORT), fmt::arg("wortlaut", wortlaut), fmt::arg("mal", mal)),
                    {{"wortlaut", wortlaut}, {"mal", mal}}),
          fmt::format("eine Gruppe aus {} Wort/Woertern steht {} mal hintereinander (Grenze {}), davon {} Zeichen im "
                      "Fenster",
                      mass.n, mass.mal, wort_grenze(mass.n), falsch)};
}

}  // namespace

Laufmass _laufmass(std::u32string_view text, const Lauf& lauf) {
  // The carry comes from our own output and is never negative; read as none.
  Lauf ende{lauf.zeichen, std::max<std::int64_t>(lauf.laenge, 0)};
  std::int64_t hoechst = ende.zeichen && sichtbar(*ende.zeichen) ? ende.laenge : 0;
  for (const char32_t ch : text) {
    if (ende.zeichen == ch) {
      ++ende.laenge;
    } else {
      ende = {ch, 1};
    }
    if (ende.laenge > hoechst && sichtbar(ch)) {
      hoechst = ende.laenge;
    }
  }
  return {hoechst, ende};
}

std::vector<Wortstelle> _wortstellen(std::u32string_view text) {
  std::vector<Wortstelle> stellen;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!text::is_alnum(text[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && text::is_alnum(text[i])) {
      ++i;
    }
    stellen.push_back({start, i, text::lower(text.substr(start, i - start))});
  }
  return stellen;
}

std::vector<std::u32string> _woerter(std::span<const Wortstelle> stellen) {
  std::vector<std::u32string> woerter;
  woerter.reserve(stellen.size());
  for (const auto& stelle : stellen) {
    woerter.push_back(stelle.wort);
  }
  return woerter;
}

bool _steht_ab(std::span<const std::u32string> woerter, std::size_t ab, std::span<const std::u32string> gruppe) {
  return ab + gruppe.size() <= woerter.size() && std::equal(gruppe.begin(), gruppe.end(), woerter.begin() + ab);
}

bool _unteilbar(std::span<const std::u32string> gruppe) {
  const std::size_t n = gruppe.size();
  for (std::size_t teil = 1; teil < n; ++teil) {
    if (n % teil != 0) {
      continue;
    }
    bool wiederholt = true;
    for (std::size_t i = teil; i < n && wiederholt; ++i) {
      wiederholt = gruppe[i] == gruppe[i % teil];
    }
    if (wiederholt) {
      return false;
    }
  }
  return true;
}

Salatbefund salatbefund(std::u32string_view text, const Lauf& lauf, std::u32string_view vorlauf,
                        std::u32string_view fenster) {
  // A character run is looked for in the text over the carried run only; a
  // word loop across the emitted tail as well, so a loop spread over many
  // short pieces is seen.
  const std::int64_t lauf_mal = _laufmass(text, lauf).hoechst;
  if (lauf_mal >= SALAT_LAUF) {
    return zeichensalat(lauf_mal, lauf, text, fenster);
  }
  std::u32string mit_vorlauf(vorlauf);
  mit_vorlauf += text;
  const Wortmass mass = wortmass(mit_vorlauf);
  if (!ist_wortsalat(mass.mal, mass.n)) {
    return {};
  }
  return wortsalat(mass, fenster);
}

Salatbefund salatbefund(std::string_view text) { return salatbefund(text::from_utf8(text)); }

}  // namespace quorvel::injector
