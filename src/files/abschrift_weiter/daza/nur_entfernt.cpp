#include "core/text/regex.h"
#include "core/text/utf.h"
#include "files/abschrift_weiter/daza/daza.h"

#include <algorithm>
#include <set>

namespace quorvel::abschrift_weiter::daza {

namespace t = quorvel::text;

namespace {

const std::set<std::u32string>& negation() {
  static const std::set<std::u32string> s = {
      U"kein",    U"keine",   U"keinem",   U"keinen", U"keiner",   U"keines",  U"nicht",    U"nichts",  U"nie",
      U"niemals", U"niemand", U"nirgends", U"aren't", U"can't",    U"cannot",  U"couldn't", U"didn't",  U"doesn't",
      U"don't",   U"hadn't",  U"hasn't",   U"haven't", U"isn't",   U"never",   U"no",       U"nobody",  U"none",
      U"not",     U"nothing", U"shouldn't", U"wasn't", U"weren't", U"won't",   U"wouldn't"};
  return s;
}

std::vector<std::u32string> zahlen(const std::u32string& s) {
  static const t::Regex r(U"\\d+(?:[.,]\\d+)?");
  std::vector<std::u32string> aus;
  for (const t::Match& m : r.find_all(s)) aus.emplace_back(m.str());
  std::sort(aus.begin(), aus.end());
  return aus;
}

}  // namespace

bool nur_entfernt(const std::string& original_utf8, const std::string& neu_utf8) {
  const std::u32string original = t::from_utf8(original_utf8);
  const std::u32string neu = t::from_utf8(neu_utf8);
  if (neu.size() > original.size() + 6) return false;
  const std::vector<std::u32string> alt_w = woerter(original);
  const std::vector<std::u32string> neu_w = woerter(neu);
  if (neu_w.empty()) return false;
  std::size_t pos = 0;
  for (const std::u32string& w : neu_w) {
    while (pos < alt_w.size() && alt_w[pos] != w) ++pos;
    if (pos == alt_w.size()) return false;
    ++pos;
  }
  if (alt_w.size() >= 5 && static_cast<double>(neu_w.size()) < 0.4 * static_cast<double>(alt_w.size())) return false;
  for (const std::u32string& n : negation()) {
    if (std::count(alt_w.begin(), alt_w.end(), n) != std::count(neu_w.begin(), neu_w.end(), n)) return false;
  }
  return zahlen(original) == zahlen(neu);
}

}  // namespace quorvel::abschrift_weiter::daza
