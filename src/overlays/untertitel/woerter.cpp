#include "overlays/untertitel/woerter.h"

#include <algorithm>

#include "core/text/chars.h"
#include "core/text/utf.h"
#include "overlays/untertitel/abgleich.h"

namespace quorvel::ui::untertitel {
namespace {

// The preview repeats at most this many words of the fixed text that count.
constexpr std::size_t UEBERLAPP_MAX = 12;

std::vector<std::u32string> schluessel(const std::vector<std::string>& ws) {
  std::vector<std::u32string> raus;
  raus.reserve(ws.size());
  for (const std::string& w : ws) raus.push_back(intern::wort_norm(text::from_utf8(w)));
  return raus;
}

}  // namespace

std::vector<std::string> woerter(std::string_view text) {
  const std::u32string zeichen = text::from_utf8(text);
  std::vector<std::string> raus;
  std::size_t pos = 0;
  while (pos < zeichen.size()) {
    while (pos < zeichen.size() && text::is_space(zeichen[pos])) ++pos;
    const std::size_t anfang = pos;
    while (pos < zeichen.size() && !text::is_space(zeichen[pos])) ++pos;
    if (pos > anfang) raus.push_back(text::to_utf8(std::u32string_view(zeichen).substr(anfang, pos - anfang)));
  }
  return raus;
}

std::string verbunden(const std::vector<std::string>& ws) {
  std::string raus;
  for (const std::string& w : ws) {
    if (!raus.empty()) raus += ' ';
    raus += w;
  }
  return raus;
}

std::string rest_der_vorschau(std::string_view fest, std::string_view vorschau) {
  const std::vector<std::string> v = woerter(vorschau);
  const std::vector<std::string> fw = woerter(fest);
  if (fw.empty()) return verbunden(v);
  const std::vector<std::u32string> f = schluessel(fw);
  const std::vector<std::u32string> vn = schluessel(v);
  for (std::size_t k = std::min({f.size(), vn.size(), UEBERLAPP_MAX}); k >= 1; --k) {
    const auto ende = f.end() - static_cast<std::ptrdiff_t>(k);
    for (std::size_t i = vn.size() - k + 1; i-- > 0;) {
      if (std::equal(ende, f.end(), vn.begin() + static_cast<std::ptrdiff_t>(i)))
        return verbunden({v.begin() + static_cast<std::ptrdiff_t>(i + k), v.end()});
    }
  }
  return verbunden(v);
}

std::vector<FarbWort> markiere_aenderungen(std::string_view alt, std::string_view neu) {
  const std::vector<std::string> a = woerter(alt);
  const std::vector<std::string> b = woerter(neu);
  std::vector<FarbWort> raus;
  for (const Schritt& s : abgleich(schluessel(a), schluessel(b))) {
    switch (s.art) {
      case Schritt::Art::gleich:
        for (std::size_t k = 0; k < s.i2 - s.i1; ++k) {
          const std::string& vorher = a[s.i1 + k];
          const std::string& nachher = b[s.j1 + k];
          raus.push_back({nachher, vorher == nachher ? std::nullopt : std::optional<std::string>(AKZENT)});
        }
        break;
      case Schritt::Art::ersetzen:
      case Schritt::Art::einfuegen:
        for (std::size_t j = s.j1; j < s.j2; ++j) raus.push_back({b[j], AKZENT});
        break;
      case Schritt::Art::loeschen:
        break;
    }
  }
  return raus;
}

namespace intern {

std::u32string wort_norm(std::u32string_view w) {
  std::u32string klein = text::lower(w);
  std::erase_if(klein, [](char32_t c) { return !text::is_word(c); });
  return klein;
}

std::string html(std::span<const FarbWort> ws) {
  std::string raus;
  for (std::size_t k = 0; k < ws.size(); ++k) {
    const FarbWort& fw = ws[k];
    if (k > 0) raus += ' ';
    std::string wort;
    for (const char c : fw.wort) {
      switch (c) {
        case '&': wort += "&amp;"; break;
        case '<': wort += "&lt;"; break;
        case '>': wort += "&gt;"; break;
        case '"': wort += "&quot;"; break;
        case '\'': wort += "&#x27;"; break;
        default: wort += c;
      }
    }
    if (fw.farbe)
      raus += "<span style=\"color:" + *fw.farbe + "\">" + wort + "</span>";
    else
      raus += wort;
  }
  return raus;
}

}  // namespace intern
}  // namespace quorvel::ui::untertitel
