#include "dictation/textrules/nachbearbeitung_anatomie.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/text/chars.h"
#include "core/text/numeric.h"
#include "core/lru_memo.h"
#include "dictation/textrules/muster.h"

namespace quorvel::nachbearbeitung {
namespace {

constexpr std::u32string_view WORTZEICHEN_EXTRA =
    U"ÄÖÜäöüßÁÉÍÓÚáéíóúÀÈàèÂÊÎÔÛâêîôûÑñÇç";

bool in(std::u32string_view set, char32_t c) { return set.find(c) != std::u32string_view::npos; }

template <typename Pred>
std::vector<Wort> laeufe(std::u32string_view text, Pred gehoert) {
  std::vector<Wort> out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!gehoert(text[i])) {
      ++i;
      continue;
    }
    const std::size_t von = i;
    while (i < text.size() && gehoert(text[i])) ++i;
    out.push_back({von, i});
  }
  return out;
}

std::size_t ueber_leer_und_oeffner(std::u32string_view text, std::size_t j) {
  while (j < text.size() && (text::is_space(text[j]) || in(OEFFNENDE_ZEICHEN, text[j]))) ++j;
  return j;
}

std::vector<std::size_t> anfaenge(std::u32string_view text, bool ist_textanfang,
                                  std::u32string_view schluss, bool komma_am_anfang) {
  std::vector<std::size_t> stellen;
  if (ist_textanfang) {
    std::size_t i = 0;
    while (i < text.size() && text::is_space(text[i])) ++i;
    if (komma_am_anfang && i < text.size() && in(KOMMA_ZEICHEN, text[i])) {
      i = textrules::ohne_leer_links(text, i + 1);
    }
    stellen.push_back(i);
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!in(schluss, text[i])) continue;
    const std::size_t j = ueber_leer_und_oeffner(text, i + 1);
    if (j < text.size()) stellen.push_back(j);
  }
  std::sort(stellen.begin(), stellen.end());
  stellen.erase(std::unique(stellen.begin(), stellen.end()), stellen.end());
  return stellen;
}

// The first dot of "z.B.": a lone letter, the dot, a letter right after it.
bool abkuerzungspunkt(std::u32string_view text, std::size_t punkt) {
  if (punkt == 0 || punkt + 1 >= text.size()) return false;
  if (!textrules::ist_buchstabe(text[punkt - 1]) || !textrules::ist_buchstabe(text[punkt + 1])) {
    return false;
  }
  return punkt < 2 || !textrules::ist_buchstabe(text[punkt - 2]);
}

void sammle(Geschuetzt& out, std::u32string_view eintrag) {
  for (const Wort& w : woerter(eintrag)) out.insert(text::lower(stueck(eintrag, w)));
  for (const Wort& w : woerter_weit(eintrag)) out.insert(text::lower(stueck(eintrag, w)));
}

void sammle_liste(Geschuetzt& out, const nlohmann::ordered_json& map, const char* key) {
  const auto it = map.find(key);
  if (it == map.end() || !it->is_array()) return;
  for (const auto& entry : *it) sammle(out, textrules::als_text(entry));
}

bool qualifiziert(std::u32string_view t) {
  if (t.size() < 3 || t.find(U' ') != std::u32string_view::npos) return false;
  return std::any_of(t.begin(), t.end(),
                     [](char32_t c) { return text::is_upper(c) || text::is_digit(c); });
}

Begriffe baue_begriffe(const std::vector<std::u32string>& begriffe) {
  Begriffe out;
  for (const auto& roh : begriffe) {
    const std::u32string t(text::strip(roh));
    if (qualifiziert(t)) out[text::lower(t)] = t;
  }
  return out;
}

}  // namespace

bool ist_wortzeichen(char32_t c) {
  return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || in(WORTZEICHEN_EXTRA, c);
}

std::vector<Wort> woerter(std::u32string_view text) { return laeufe(text, ist_wortzeichen); }

std::vector<Wort> woerter_weit(std::u32string_view text) {
  return laeufe(text, [](char32_t c) { return c == U'-' || text::is_word(c); });
}

std::vector<Wort> buchstabenlaeufe(std::u32string_view text) {
  return laeufe(text, textrules::ist_buchstabe);
}

bool nur_leerraum(std::u32string_view gap) {
  return !gap.empty() && std::all_of(gap.begin(), gap.end(), textrules::ist_leer_oder_tab);
}

std::vector<std::size_t> _satzanfaenge(std::u32string_view text, bool ist_textanfang) {
  return anfaenge(text, ist_textanfang, SATZSCHLUSS, false);
}

std::vector<std::size_t> _satzanfaenge_weit(std::u32string_view text, bool ist_textanfang) {
  return anfaenge(text, ist_textanfang, SCHLUSS_WEIT, true);
}

bool ist_anfang(const std::vector<std::size_t>& anfaenge, std::size_t pos) {
  return std::binary_search(anfaenge.begin(), anfaenge.end(), pos);
}

std::size_t _satzende(std::u32string_view text, std::size_t ab) {
  const std::size_t pos = text.find_first_of(SATZSCHLUSS, ab);
  return pos == std::u32string_view::npos ? text.size() : pos;
}

std::vector<std::size_t> _satzschluesse(std::u32string_view text) {
  std::vector<std::size_t> out;
  for (std::size_t pos = text.find_first_of(SATZSCHLUSS); pos != std::u32string_view::npos;
       pos = text.find_first_of(SATZSCHLUSS, pos + 1)) {
    out.push_back(pos);
  }
  return out;
}

std::size_t _satzende_ab(const std::vector<std::size_t>& schluesse, std::size_t ab,
                         std::size_t laenge) {
  const auto it = std::lower_bound(schluesse.begin(), schluesse.end(), ab);
  return it == schluesse.end() ? laenge : *it;
}

std::size_t _satzende_weit(std::u32string_view text, std::size_t ab) {
  std::size_t pos = ab;
  while (true) {
    const std::size_t hit = text.find_first_of(SCHLUSS_WEIT, pos);
    if (hit == std::u32string_view::npos) return text.size();
    if (text[hit] != U'.' || !abkuerzungspunkt(text, hit)) return hit;
    pos = hit + 1;
  }
}

Geschuetzt _geschuetzte_woerter(const nlohmann::ordered_json* woerterbuch) {
  Geschuetzt out;
  if (woerterbuch == nullptr || !woerterbuch->is_object() || woerterbuch->empty()) return out;
  sammle_liste(out, *woerterbuch, "terms");
  if (const auto it = woerterbuch->find("replacements");
      it != woerterbuch->end() && it->is_object()) {
    for (const auto& [key, value] : it->items()) sammle(out, textrules::als_text(value));
    for (const auto& [key, value] : it->items()) sammle(out, textrules::u32(key));
  }
  sammle_liste(out, *woerterbuch, "blockwords");
  return out;
}

std::shared_ptr<const Begriffe> _eigene_begriffe(const std::vector<std::u32string>& begriffe) {
  // The dictionary, not the text, makes this costly; the stage asks per piece.
  static LruMemo<std::vector<std::u32string>, std::shared_ptr<const Begriffe>, 8> memo;
  return memo.hole(begriffe, [&] { return std::make_shared<const Begriffe>(baue_begriffe(begriffe)); });
}

}  // namespace quorvel::nachbearbeitung
