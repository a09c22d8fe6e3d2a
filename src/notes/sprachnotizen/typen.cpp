#include "notes/sprachnotizen/typen.h"

#include "core/text/chars.h"
#include "core/text/utf.h"

#include <algorithm>
#include <array>

namespace quorvel::sprachnotizen::typen {

int zahl(Prioritaet p) { return static_cast<int>(p); }

int anzeige(Prioritaet p, bool drei_hoechste) { return drei_hoechste ? 4 - zahl(p) : zahl(p); }

std::optional<Prioritaet> aus_zahl(long long n) {
  if (n < 1 || n > 3) return std::nullopt;
  return static_cast<Prioritaet>(n);
}

std::optional<Prioritaet> aus_anzeige(long long n, bool drei_hoechste) {
  if (n < 1 || n > 3) return std::nullopt;
  return aus_zahl(drei_hoechste ? 4 - n : n);
}

std::string_view wert(Status s) { return s == Status::OFFEN ? "offen" : "erledigt"; }

std::string_view wert(Quelle q) {
  switch (q) {
    case Quelle::GETIPPT:
      return "getippt";
    case Quelle::HANDY:
      return "handy";
    case Quelle::SPRACHE:
      break;
  }
  return "sprache";
}

Quelle lesen(std::string_view text) {
  const std::u32string klein = text::lower(text::strip(text::from_utf8(text)));
  for (Quelle q : {Quelle::SPRACHE, Quelle::GETIPPT, Quelle::HANDY}) {
    if (text::to_utf8(klein) == wert(q)) return q;
  }
  return Quelle::SPRACHE;
}

int dashboard_ordnung(const Notiz& a, const Notiz& b) {
  if (a.prioritaet != b.prioritaet) return zahl(a.prioritaet) < zahl(b.prioritaet) ? -1 : 1;
  // Byte order of UTF-8 is code point order, so the texts compare as stored.
  if (a.erstellt != b.erstellt) return a.erstellt > b.erstellt ? -1 : 1;
  if (a.id != b.id) return a.id < b.id ? -1 : 1;
  return 0;
}

void dashboard_sortieren(std::vector<Notiz>& notizen) {
  std::stable_sort(notizen.begin(), notizen.end(),
                   [](const Notiz& a, const Notiz& b) { return dashboard_ordnung(a, b) < 0; });
}

}  // namespace quorvel::sprachnotizen::typen
