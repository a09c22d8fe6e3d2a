#include "core/text/chars.h"
#include "core/text/regex.h"
#include "core/text/utf.h"
#include "files/abschrift_weiter/daza/daza.h"

#include <algorithm>
#include <set>

namespace quorvel::abschrift_weiter::daza {

namespace t = quorvel::text;

namespace {

const std::set<std::u32string>& stopp_de() {
  static const std::set<std::u32string> s = {
      U"aber", U"als", U"auch", U"auf",  U"bei",   U"das",  U"dass", U"dem",  U"den",   U"der",
      U"die",  U"du",  U"ein",  U"eine", U"es",    U"für",  U"habe", U"haben", U"ich",  U"ist",
      U"mit",  U"nicht", U"noch", U"nur", U"oder", U"schon", U"sich", U"sie",  U"sind", U"und",
      U"von",  U"war", U"wenn", U"wie",  U"wir",   U"wird", U"zu"};
  return s;
}

const std::set<std::u32string>& stopp_en() {
  static const std::set<std::u32string> s = {
      U"and", U"are", U"as",   U"at",   U"be",   U"but",  U"by",   U"can",  U"for", U"from",
      U"have", U"in", U"is",   U"it",   U"not",  U"of",   U"on",   U"or",   U"that", U"the",
      U"they", U"this", U"to", U"was",  U"we",   U"what", U"will", U"with", U"you", U"your"};
  return s;
}

}  // namespace

std::string schaetze_sprache(const std::vector<Json>& saetze) {
  static const t::Regex buchstaben(U"[\\p{L}\\p{Nl}\\p{No}]+");
  long de = 0, en = 0;
  const std::size_t n = std::min<std::size_t>(saetze.size(), 400);
  for (std::size_t i = 0; i < n; ++i) {
    const Json& s = saetze[i];
    if (!s.is_object() || !s.contains("text") || !s["text"].is_string()) continue;
    const std::u32string text = t::fold(t::from_utf8(s["text"].get<std::string>()));
    for (const t::Match& m : buchstaben.find_all(text)) {
      const std::u32string w(m.str());
      de += stopp_de().count(w);
      en += stopp_en().count(w);
    }
  }
  const long gross = std::max(de, en), klein = std::min(de, en);
  if (gross < 8 || gross < 3 * std::max(1L, klein)) return {};
  return de == gross ? "de" : "en";
}

}  // namespace quorvel::abschrift_weiter::daza
