#include "ui/startseite/anordnung/anordnung.h"

#include <algorithm>
#include <optional>

#include "core/json_lose.h"
#include "core/json_text.h"

namespace quorvel::startseite::anordnung {

const std::vector<Baustein>& KATALOG() {
  static const std::vector<Baustein> katalog{
      {"woerter", "links", {"links", "rechts"}, "kachel", {}, true, true},
      {"handy", "links", {"links", "rechts"}, "kachel", {}, false, true},
      {"auslastung", "links", {"links", "rechts"}, "kachel", {}, false, true},
      {"kopftraining", "links", {"links", "rechts"}, "ablage", {"klein", "gross"}, false, true},
      {"rang", "rechts", {"links", "rechts"}, "kachel", {"gross", "klein"}, false, true},
      {"aktivitaet", "rechts", {"links", "rechts"}, "kachel", {"gross", "klein"}, false, false},
      {"umwandler", "rechts", {"links", "rechts"}, "ablage", {}, false, true},
      {"duell", "unten", {"unten"}, "kachel", {}, false, true},
      {"diktat", "unten", {"unten"}, "kachel", {}, true, true},
  };
  return katalog;
}

const Baustein* baustein(std::string_view bid) {
  for (const auto& b : KATALOG()) {
    if (b.id == bid) return &b;
  }
  return nullptr;
}

Json katalog() {
  Json liste = Json::array();
  for (const auto& b : KATALOG()) {
    Json karte = Json::object();
    karte["id"] = b.id;
    karte["zone"] = b.zone;
    karte["zonen"] = b.zonen;
    karte["art"] = b.art;
    karte["groessen"] = b.groessen;
    karte["pflicht"] = b.pflicht;
    liste.push_back(std::move(karte));
  }
  return liste;
}

std::string klasse_fuer(const Json& breite) {
  const std::optional<double> gelesen = json_lose::als_zahl(breite);
  if (!gelesen) return "mittel";
  const double b = *gelesen;
  if (!(b > 0)) return "mittel";
  if (b < SCHMAL_BIS) return "schmal";
  if (b < MITTEL_BIS) return "mittel";
  return "breit";
}

std::string zitiert(const Json& wert) {
  if (!wert.is_string()) return json_text::dump(wert);
  std::string aus = "'";
  for (char c : wert.get_ref<const std::string&>()) {
    if (c == '\'' || c == '\\') aus += '\\';
    aus += c;
  }
  return aus + "'";
}

namespace intern {

int _art_rang(std::string_view bid) {
  const Baustein* b = baustein(bid);
  return b != nullptr && b->art == "kachel" ? 0 : 1;
}

Json _eintrag(std::string_view bid) {
  const Baustein& b = *baustein(bid);
  Json e = Json::object();
  e["id"] = b.id;
  e["zone"] = b.zone;
  e["sichtbar"] = b.standard_sichtbar;
  e["groesse"] = b.groessen.empty() ? std::string() : b.groessen.front();
  return e;
}

bool _ist_bekannt(const Json& e) {
  return e.is_object() && e.contains("id") && e["id"].is_string() &&
         baustein(e["id"].get_ref<const std::string&>()) != nullptr;
}

}  // namespace intern
}  // namespace quorvel::startseite::anordnung
