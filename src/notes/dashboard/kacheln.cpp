#include "notes/dashboard/kacheln.h"

#include "core/json_wert.h"
#include "core/text/chars.h"
#include "core/text/utf.h"
#include "core/text/utf8_text.h"
#include "notes/dashboard/felder.h"
#include "notes/dashboard/ordnung.h"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quorvel::notiz_dashboard {

using Json = nlohmann::ordered_json;

namespace {

Json farben_von(const Json& einstellungen) {
  const auto it = einstellungen.is_object() ? einstellungen.find("prio_farben") : einstellungen.end();
  if (it == einstellungen.end() || it->is_null() || (it->is_array() && it->empty()) ||
      (it->is_string() && it->get_ref<const std::string&>().empty())) {
    return Json::array({0, 1, 2});
  }
  return *it;
}

long long farbe(const Json& farben, long long stufe) {
  const auto pos = static_cast<std::size_t>(stufe - 1);
  if (!farben.is_array() || farben.size() <= pos) return 0;
  const auto g = json_wert::als_ganzzahl(farben[pos]);
  if (!g) throw std::invalid_argument("Prioritätsfarbe ist keine ganze Zahl");
  return *g;
}

}  // namespace

Json kacheln(const Json& liste, const Json& einstellungen, const std::string& suchtext, bool erledigte_zeigen) {
  const bool drei = einstellungen.is_object() && einstellungen.contains("prio_drei_hoechste") &&
                    json_wert::wahr(einstellungen["prio_drei_hoechste"]);
  const Json farben = farben_von(einstellungen);
  const auto sicht = felder::sichtbar(liste, suchtext, erledigte_zeigen);
  const auto heads = felder::koepfe(sicht, drei);
  Json out = Json::array();
  for (std::size_t i = 0; i < sicht.size(); ++i) {
    const Json& d = *sicht[i];
    const long long stufe = std::clamp(felder::stufe(d), 1LL, 3LL);
    const std::string id = felder::text_feld(d, "id");
    std::string titel(text::strip_utf8(felder::text_feld(d, "titel")));
    if (titel.empty()) titel = id;
    const auto lesbar = d.find("lesbar");
    Json k = Json::object();
    k["id"] = id;
    k["titel"] = titel;
    k["prio"] = anzeige_prio(stufe, drei);
    k["farbe"] = farbe(farben, stufe);
    k["kopf"] = heads[i].text;
    k["koepfe"] = heads[i].anzahl;
    k["erledigt"] = felder::erledigt(d);
    k["lesbar"] = lesbar == d.end() || json_wert::wahr(*lesbar);
    out.push_back(std::move(k));
  }
  return out;
}

std::string erstellt_lesbar(std::string_view iso) {
  const std::u32string s = text::from_utf8(iso);
  const auto ziffern = [&](std::size_t von, std::size_t bis) {
    for (std::size_t i = von; i <= bis; ++i) {
      if (!text::is_decimal(s[i - 1])) return false;
    }
    return true;
  };
  if (s.size() < 16 || s[4] != U'-' || s[10] != U'T' || !ziffern(1, 4) || !ziffern(6, 7) || !ziffern(9, 10)) {
    return std::string(iso);
  }
  const auto teil = [&](std::size_t von, std::size_t bis) { return text::to_utf8(s.substr(von - 1, bis - von + 1)); };
  return teil(9, 10) + "." + teil(6, 7) + "." + teil(1, 4) + ", " + teil(12, 16);
}

std::string quelle_schluessel(std::string_view quelle) {
  if (quelle == "getippt") return "nd.quelle.getippt";
  if (quelle == "handy") return "nd.quelle.handy";
  return "nd.quelle.sprache";
}

std::string laufzeit_text(double sekunden) {
  // Not finite or beyond any real recording: shown as nothing run rather than
  // a cast out of range.
  const double t = std::isfinite(sekunden) ? std::min(std::trunc(sekunden), 9e15) : 0.0;
  const long long s = std::max(0LL, static_cast<long long>(t));
  const long long h = s / 3600, m = (s / 60) % 60, r = s % 60;
  if (h > 0) return fmt::format("{}:{:02}:{:02}", h, m, r);
  return fmt::format("{}:{:02}", m, r);
}

}  // namespace quorvel::notiz_dashboard
