#include "core/text/chars.h"
#include "core/text/regex.h"
#include "core/text/utf.h"
#include "files/abschrift_weiter/daza/daza.h"
#include "files/abschrift_weiter/text.h"

#include <algorithm>
#include <map>
#include <set>

namespace quorvel::abschrift_weiter::daza {

namespace t = quorvel::text;

namespace {

// Python's [^\W\d_]: word characters that are neither decimal digits nor "_".
#define BUCHSTABE U"[\\p{L}\\p{Nl}\\p{No}]"

const t::Regex& wort_muster() {
  static const t::Regex r(BUCHSTABE U"+(?:['\u2019-]" BUCHSTABE U"+)*");
  return r;
}

const std::vector<std::u32string>& fuell_alle() {
  static const std::vector<std::u32string> f = {U"hm",  U"hmm", U"hmmm", U"mhm", U"mmh", U"mmm",
                                                U"uhm", U"ähm", U"ähem", U"äh",  U"öh",  U"öhm"};
  return f;
}

const std::vector<std::u32string>& fuell_liste(const std::string& code) {
  static const std::vector<std::u32string> de = [] {
    auto v = fuell_alle();
    v.push_back(U"ehm");
    return v;
  }();
  static const std::vector<std::u32string> en = {U"uh", U"um", U"uhm", U"er", U"erm",
                                                 U"hm", U"hmm", U"hmmm", U"mhm", U"mmh"};
  if (code == "de") return de;
  if (code == "en") return en;
  return fuell_alle();
}

const t::Regex& fuell_muster(const std::string& code) {
  std::vector<std::u32string> liste = fuell_liste(code);
  std::stable_sort(liste.begin(), liste.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  std::u32string alternativen;
  for (const auto& w : liste) alternativen += (alternativen.empty() ? U"" : U"|") + w;
  // Fillers hold only letters, so they need no escaping.
  const std::u32string muster = U"(?<![\\p{L}\\p{N}_'\u2019-])(?:" + alternativen +
                                U")+h*(?![\\p{L}\\p{N}_'\u2019-])[,;:\u2026]*(?:" + std::u32string(t::SPACE) +
                                U"*[.!?])?";
  return t::Regex::cached(muster, {.caseless = true});
}

const std::set<std::u32string>& betonung() {
  static const std::set<std::u32string> s = {
      U"bitte", U"bye",  U"danke", U"doch",   U"ganz",  U"good",   U"gut",    U"ha",    U"haha",  U"hallo", U"hello",
      U"immer", U"ja",   U"mehr",  U"more",   U"much",  U"nee",    U"nein",   U"no",    U"oh",    U"please", U"really",
      U"schön", U"sehr", U"so",    U"thanks", U"tschüss", U"very", U"viel",   U"wow",   U"yes"};
  return s;
}

const std::set<std::u32string>& doppelt_ok() {
  static const std::set<std::u32string> s = {U"das", U"dass", U"dem", U"den", U"der", U"die",
                                             U"es",  U"had",  U"is",  U"sie", U"that"};
  return s;
}

bool nur_luecke(std::u32string_view zwischen) {
  return std::all_of(zwischen.begin(), zwischen.end(), [](char32_t c) { return c == U',' || t::is_space(c); });
}

std::u32string doppelte_woerter(const std::u32string& s) {
  struct Wort {
    std::size_t von, bis;
    std::u32string gefaltet;
  };
  std::vector<Wort> w;
  for (const t::Match& m : wort_muster().find_all(s)) w.push_back({m.start(), m.end(), t::fold(m.str())});
  std::vector<bool> weg(s.size(), false);
  std::size_t i = 0;
  while (i < w.size()) {
    std::size_t gefunden = 0;
    for (std::size_t n = 3; n >= 1 && !gefunden; --n) {
      if (i + 2 * n > w.size()) continue;
      bool gleich = true;
      for (std::size_t k = 0; k < n && gleich; ++k) gleich = w[i + k].gefaltet == w[i + n + k].gefaltet;
      if (!gleich) continue;
      if (!nur_luecke(std::u32string_view(s).substr(w[i + n - 1].bis, w[i + n].von - w[i + n - 1].bis))) continue;
      if (n == 1 && (betonung().count(w[i].gefaltet) || doppelt_ok().count(w[i].gefaltet))) continue;
      gefunden = n;
    }
    if (gefunden) {
      for (std::size_t p = w[i + gefunden - 1].bis; p < w[i + 2 * gefunden - 1].bis; ++p) weg[p] = true;
      i += gefunden;
    } else {
      ++i;
    }
  }
  std::u32string aus;
  for (std::size_t p = 0; p < s.size(); ++p) {
    if (!weg[p]) aus += s[p];
  }
  return aus;
}

const t::Regex& re(const char32_t* muster) { return t::Regex::cached(t::perl_pattern(muster)); }

}  // namespace

std::vector<std::u32string> woerter(const std::u32string& text) {
  std::vector<std::u32string> aus;
  for (const t::Match& m : wort_muster().find_all(text)) aus.push_back(t::fold(m.str()));
  return aus;
}

std::string sauber_lokal_satz(const Json& roh, const Json& sprache) {
  if (!roh.is_string()) return {};
  const std::u32string original = t::from_utf8(roh.get<std::string>());
  std::u32string s = t::from_utf8(text::einzeilig(roh.get<std::string>()));
  s = fuell_muster(code_von(sprache)).substitute(s, [](const t::Match& m) -> std::u32string {
    const char32_t letztes = m.str().empty() ? U'\0' : m.str().back();
    if (letztes == U'.' || letztes == U'!' || letztes == U'?') return std::u32string(1, letztes);
    return U" ";
  });
  s = doppelte_woerter(s);
  s = re(U"\\s+([,;:.!?\u2026])").substitute(s, U"\\1");
  s = re(U"([,;:])\\s*(?=[,;:.!?\u2026])").substitute(s, U"");
  s = re(U"(?<![.\\d])\\.\\.(?!\\.)").substitute(s, U".");
  s = t::Regex::cached(U"^[,;:" + std::u32string(t::SPACE).substr(1) + U"+").substitute(s, U"");
  s = re(U"\\s{2,}").substitute(s, U" ");
  s = std::u32string(t::strip(s));
  if (std::none_of(s.begin(), s.end(), [](char32_t c) { return t::is_alnum(c); })) return {};
  const std::u32string_view vorn = t::lstrip(original);
  if (!vorn.empty() && t::is_upper(vorn.front()) && t::is_lower(s.front())) {
    s = t::upper(s.substr(0, 1)) + s.substr(1);
  }
  return t::to_utf8(s);
}

}  // namespace quorvel::abschrift_weiter::daza
