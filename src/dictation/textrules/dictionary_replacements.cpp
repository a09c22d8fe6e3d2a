#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/text/regex.h"
#include "dictation/textrules/cleanup.h"
#include "dictation/textrules/dictionary.h"
#include "dictation/textrules/dictionary_store.h"
#include "dictation/textrules/muster.h"

namespace quorvel::dictionary {
namespace {

struct Paar {
  std::u32string quelle;
  std::u32string ziel;
};

std::vector<Paar> paare(const Record& data) {
  std::vector<Paar> out;
  if (!data.is_object()) return out;
  const auto it = data.find("replacements");
  if (it == data.end() || !it->is_object()) return out;
  for (const auto& [quelle, ziel] : it->items()) {
    out.push_back({textrules::u32(quelle), textrules::als_text(ziel)});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Paar& a, const Paar& b) { return a.quelle.size() > b.quelle.size(); });
  return out;
}

}  // namespace

std::string apply_replacements(std::string_view text, const Record* data, const Laden& laden) {
  Record geladen;
  if (data == nullptr || !data->is_object() || data->empty()) {
    geladen = laden ? laden() : gespeichert();
    data = &geladen;
  }
  if (data == nullptr || text.empty()) return std::string(text);
  const auto liste = paare(*data);
  if (liste.empty()) return std::string(text);
  std::u32string t = textrules::u32(text);
  for (const Paar& p : liste) {
    if (p.quelle.empty()) continue;
    t = textrules::oder_eingabe(t, [&](const std::u32string& s) {
      const auto [vor, nach] = cleanup::wortgrenzen(p.quelle);
      const text::Regex rx(vor + textrules::escape(p.quelle) + nach, {.caseless = true});
      return rx.substitute(s, [&](const text::Match&) { return p.ziel; });
    });
  }
  return textrules::u8(t);
}

}  // namespace quorvel::dictionary
