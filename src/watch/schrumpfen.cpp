#include "watch/schrumpfen.h"

#include "core/json_text.h"
#include "core/text/utf.h"

namespace quorvel::schrumpfen {

std::size_t groesse(const Json& d) {
  return json_text::dump(d, json_text::DumpOptions{.ensure_ascii = false, .item_separator = ",", .key_separator = ":"})
      .size();
}

void kuerzen(Json& d, const std::string& feld, std::size_t laenge) {
  auto it = d.find(feld);
  if (it == d.end() || !it->is_string()) return;
  std::u32string t = text::from_utf8(it->get<std::string>());
  if (t.size() > laenge) {
    t.resize(laenge);
    *it = text::to_utf8(t);
  }
}

Json schrumpfe(Json block, const Plan& plan) {
  auto passt = [&] { return groesse(block) < plan.max_bytes; };
  for (const auto& f : plan.felder) kuerzen(block, f, plan.grenze(f));
  if (passt()) return block;
  for (const auto& [feld, laenge] : plan.enger) {
    kuerzen(block, feld, laenge);
    if (plan.nach_jedem_engeren && passt()) return block;
  }
  if (passt()) return block;
  for (const auto& feld : plan.streichen) {
    if (passt()) return block;
    block.erase(feld);
  }
  if (plan.zuletzt_alle) {
    while (!passt() && !block.empty()) block.erase(block.begin());
  }
  return block;
}

}  // namespace quorvel::schrumpfen
