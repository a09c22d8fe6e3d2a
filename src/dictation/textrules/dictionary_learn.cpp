#include <nlohmann/json.hpp>

#include <algorithm>
#include <unordered_set>

#include "core/text/regex.h"
#include "dictation/textrules/dictionary.h"
#include "dictation/textrules/muster.h"

// Proper names and technical terms learned from the user's dictations.
namespace quorvel::dictionary {
namespace {

const text::Regex TOKEN(U"[\\p{L}\\p{N}_ÄÖÜäöüß-]+");
const text::Regex CAMEL(U"[A-ZÄÖÜ][a-zäöüß]+(?:[A-ZÄÖÜ][a-zäöüß]*+)++");
const text::Regex ALLCAPS(U"[A-ZÄÖÜ]{2,}");
const text::Regex HAS_DIGIT(U"[A-Za-zÄÖÜäöü][\\p{L}\\p{N}_-]*\\d[\\p{L}\\p{N}_-]*");

bool kandidat(std::u32string_view token) {
  if (token.size() < 2 || token.size() > 40) return false;
  return CAMEL.fullmatch(token) || ALLCAPS.fullmatch(token) || HAS_DIGIT.fullmatch(token);
}

void sorge_fuer(Record& data, const char* key, const Record& leer) {
  const auto it = data.find(key);
  if (it == data.end() || it->type() != leer.type()) data[key] = leer;
}

// Drops the candidates with the lowest counts (the oldest first on a tie).
void kappe(Record& counts, int cap) {
  if (cap < 0 || counts.size() <= static_cast<std::size_t>(cap)) return;
  std::vector<std::pair<std::string, long long>> liste;
  for (const auto& [key, wert] : counts.items()) {
    liste.emplace_back(key, wert.is_number() ? wert.get<long long>() : 0);
  }
  std::stable_sort(liste.begin(), liste.end(),
                   [](const auto& a, const auto& b) { return a.second < b.second; });
  const std::size_t weg = counts.size() - static_cast<std::size_t>(cap);
  for (std::size_t i = 0; i < weg; ++i) counts.erase(liste[i].first);
}

}  // namespace

std::vector<std::string> extract_terms(std::string_view text) {
  const std::u32string t = textrules::u32(text);
  std::vector<std::string> out;
  for (const text::Match& m : TOKEN.find_all(t)) {
    if (kandidat(m.str())) out.push_back(textrules::u8(m.str()));
  }
  return out;
}

std::vector<std::string> learn(Record& data, std::string_view text, const LernOptionen& o) {
  if (!data.is_object()) data = Record::object();
  // Both keys exist before references are taken: adding a key moves the others.
  sorge_fuer(data, "_counts", Record::object());
  sorge_fuer(data, "terms", Record::array());
  Record& counts = data["_counts"];
  Record& terms = data["terms"];
  std::unordered_set<std::string> known;
  for (const auto& t : terms) {
    if (t.is_string()) known.insert(t.get<std::string>());
  }
  std::vector<std::string> promoted;
  for (const std::string& tok : extract_terms(text)) {
    if (known.count(tok) != 0) continue;
    if (terms.size() >= static_cast<std::size_t>(std::max(o.terms_cap, 0))) break;
    Record& zahl = counts[tok];
    const long long neu = (zahl.is_number() ? zahl.get<long long>() : 0) + 1;
    zahl = neu;
    if (neu < o.threshold) continue;
    terms.push_back(tok);
    known.insert(tok);
    promoted.push_back(tok);
    counts.erase(tok);
  }
  kappe(counts, o.cap);
  return promoted;
}

}  // namespace quorvel::dictionary
