#include "dictation/nachbearbeitung_modell/probe.h"

#include <cmath>

#include "core/text/chars.h"
#include "dictation/textrules/nachbearbeitung.h"

namespace quorvel::nachbearbeitung_modell {

namespace {

std::vector<std::u32string> vergleichsformen(std::u32string_view text) {
  std::vector<std::u32string> formen;
  for (const auto w : woerter(text)) formen.push_back(_normwort(w));
  return formen;
}

bool ist_satztrenner(char32_t c) { return c == U'.' || c == U'!' || c == U'?' || c == U'…'; }

}  // namespace

std::vector<std::u32string_view> woerter(std::u32string_view text, bool mit_bindestrich) {
  const auto im_wort = [mit_bindestrich](char32_t c) { return text::is_word(c) || (mit_bindestrich && c == U'-'); };
  std::vector<std::u32string_view> liste;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!im_wort(text[i])) {
      ++i;
      continue;
    }
    const std::size_t anfang = i;
    while (i < text.size() && im_wort(text[i])) ++i;
    liste.push_back(text.substr(anfang, i - anfang));
  }
  return liste;
}

std::u32string _normwort(std::u32string_view w) {
  std::u32string klein = text::lower(w);
  for (std::size_t p = klein.find(U'ß'); p != std::u32string::npos; p = klein.find(U'ß', p + 2)) {
    klein.replace(p, 1, U"ss");
  }
  if (const auto wert = nachbearbeitung::zahlwort_wert(klein)) {
    const std::string ziffern = std::to_string(*wert);
    return std::u32string(ziffern.begin(), ziffern.end());
  }
  return klein;
}

bool _teilfolge(const std::vector<std::u32string>& klein, const std::vector<std::u32string>& gross) {
  std::size_t i = 0;
  for (const auto& wort : gross) {
    if (i < klein.size() && klein[i] == wort) ++i;
  }
  return i == klein.size();
}

std::string probe(std::u32string_view alt, std::u32string_view neu, const Stufe& st) {
  const auto a = vergleichsformen(alt);
  const auto n = vergleichsformen(neu);
  if (text::is_blank(neu)) return "leer";
  if (n.size() > a.size()) {
    return "mehr Woerter als vorher (" + std::to_string(a.size()) + " -> " +
           std::to_string(n.size()) + ")";
  }
  if (!_teilfolge(n, a)) return "Woerter veraendert oder umgestellt";
  const std::size_t fehlend = a.size() - n.size();
  const auto erlaubt = static_cast<std::size_t>(std::trunc(static_cast<double>(a.size()) * st.streichen_max));
  if (fehlend > erlaubt) {
    return std::to_string(fehlend) + " Woerter gestrichen, erlaubt sind " + std::to_string(erlaubt);
  }
  return {};
}

bool hat_befund(std::u32string_view text) {
  const auto t = text::strip(text);
  if (t.empty()) return false;
  if (!ist_satztrenner(t.back())) return true;
  std::size_t anfang = 0;
  while (anfang < t.size()) {
    std::size_t ende = anfang;
    while (ende < t.size() && !ist_satztrenner(t[ende])) ++ende;
    if (woerter(t.substr(anfang, ende - anfang)).size() > static_cast<std::size_t>(LANGER_SATZ_WOERTER)) {
      return true;
    }
    while (ende < t.size() && ist_satztrenner(t[ende])) ++ende;
    anfang = ende;
  }
  return false;
}

bool lohnt_sich(std::u32string_view text, const Stufe* st) {
  const Stufe& stufe = st != nullptr ? *st : STUFEN.front();
  if (woerter(text::strip(text)).size() < static_cast<std::size_t>(stufe.mindest_woerter)) return false;
  if (stufe.nur_bei_befund) return hat_befund(text);
  return true;
}

}  // namespace quorvel::nachbearbeitung_modell
