#include "files/abschrift/suche/suche.h"

#include "core/text/chars.h"
#include "core/text/regex.h"
#include "core/text/utf.h"

#include <algorithm>

namespace quorvel::abschrift::suche {

namespace {

const text::Regex& wort() {
  static const text::Regex r(U"[\\p{L}\\p{N}]+");
  return r;
}

char32_t klein(char32_t c) {
  const std::u32string l = text::lower(std::u32string(1, c));
  return l.size() == 1 ? l[0] : c;
}

bool oeffnend(char32_t c) { return c == U'"' || c == U'\u201E' || c == U'\u201C'; }
bool schliessend(char32_t c) { return c == U'"' || c == U'\u201C' || c == U'\u201D'; }

}  // namespace

std::string normiere(const std::string& t) { return text::to_utf8(text::fold(text::from_utf8(t))); }

std::pair<std::vector<std::string>, bool> tokens(const std::string& frage) {
  const std::u32string f = text::from_utf8(frage);
  std::vector<std::string> woerter;
  for (const auto& m : wort().find_all(f)) woerter.push_back(normiere(text::to_utf8(m.str())));
  const std::u32string_view k = text::strip(f);
  const bool satz = k.size() >= 2 && oeffnend(k.front()) && schliessend(k.back());
  return {woerter, satz};
}

std::optional<std::string> match(const std::string& frage) {
  const auto [woerter, satz] = tokens(frage);
  if (woerter.empty()) return std::nullopt;
  std::string a;
  if (satz) {
    a = "\"";
    for (std::size_t i = 0; i < woerter.size(); ++i) a += (i ? " " : "") + woerter[i];
    return a + "\"";
  }
  for (std::size_t i = 0; i < woerter.size(); ++i) {
    a += (i ? " \"" : "\"") + woerter[i] + "\"";
    if (i + 1 == woerter.size()) a += "*";
  }
  return a;
}

std::pair<std::string, std::vector<std::pair<int, int>>> ausschnitt(const std::string& text_,
                                                                     const std::vector<std::string>& woerter,
                                                                     int breite) {
  const std::u32string t = text::from_utf8(text_);
  std::u32string tk;
  for (char32_t c : t) tk.push_back(klein(c));
  std::vector<std::pair<int, int>> funde;
  for (const auto& w : woerter) {
    std::u32string wk;
    for (char32_t c : text::from_utf8(w)) wk.push_back(klein(c));
    if (wk.empty()) continue;
    for (std::size_t p = tk.find(wk); p != std::u32string::npos; p = tk.find(wk, p + wk.size())) {
      funde.emplace_back(static_cast<int>(p), static_cast<int>(p + wk.size()));
    }
  }
  std::sort(funde.begin(), funde.end());
  const int n = static_cast<int>(t.size());
  int von = 0, bis = n;
  std::u32string vorn, hinten;
  if (n > breite && !funde.empty()) {
    const int anker = funde.front().first;
    von = std::max(0, anker - breite / 3);
    bis = std::min(n, von + breite);
    von = std::max(0, bis - breite);
    if (von > 0) {
      const auto leer = t.find(U' ', static_cast<std::size_t>(von));
      if (leer != std::u32string::npos && static_cast<int>(leer) < anker) von = static_cast<int>(leer) + 1;
      vorn = U"\u2026";
    }
    if (bis < n) {
      const std::u32string_view fenster(t.data() + von, static_cast<std::size_t>(bis - von));
      const auto leer = fenster.rfind(U' ');
      if (leer != std::u32string_view::npos && von + static_cast<int>(leer) > funde.front().second) {
        bis = von + static_cast<int>(leer);
      }
      hinten = U"\u2026";
    }
  } else if (n > breite) {
    bis = breite;
    hinten = U"\u2026";
  }
  const std::u32string aus = vorn + t.substr(static_cast<std::size_t>(von), static_cast<std::size_t>(bis - von)) + hinten;
  std::vector<std::pair<int, int>> marken;
  const int versatz = static_cast<int>(vorn.size()) - von;
  for (const auto& [a, e] : funde) {
    if (a >= von && e <= bis) marken.emplace_back(a + versatz, e + versatz);
  }
  return {text::to_utf8(aus), marken};
}

}  // namespace quorvel::abschrift::suche
