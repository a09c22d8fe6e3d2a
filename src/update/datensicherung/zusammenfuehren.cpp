#include <cmath>
#include <limits>
#include <regex>
#include <system_error>
#include <unordered_set>

#include "core/text/utf.h"
#include "update/datensicherung/datensicherung.h"
#include "update/datensicherung/intern.h"

namespace quorvel::datensicherung {
namespace {

bool ist_ganz(const Json& x) { return x.is_number_integer() || x.is_number_unsigned(); }

// a < b for two numbers, exact for whole numbers of any sign.
bool kleiner(const Json& a, const Json& b) {
  if (ist_ganz(a) && ist_ganz(b)) {
    // A positive whole number may be held unsigned, beyond the signed range.
    const bool a_neg = !a.is_number_unsigned() && a.get<std::int64_t>() < 0;
    const bool b_neg = !b.is_number_unsigned() && b.get<std::int64_t>() < 0;
    if (a_neg != b_neg) return a_neg;
    if (a_neg) return a.get<std::int64_t>() < b.get<std::int64_t>();
    return a.get<std::uint64_t>() < b.get<std::uint64_t>();
  }
  return a.get<double>() < b.get<double>();
}

std::string klartext(const Json& v) { return v.is_string() ? v.get<std::string>() : kanonisch(v); }

bool leer_oder_null(const Json& v) { return v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty()); }

bool blank(const std::string& zeile) {
  for (char32_t c : text::from_utf8(zeile)) {
    const bool ws = (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
                    (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
                    c == 0x205F || c == 0x3000 || (c >= 0x1C && c <= 0x1F);
    if (!ws) return false;
  }
  return true;
}

}  // namespace

std::string identitaet(const Json& x) {
  if (x.is_object()) {
    if (auto it = x.find("id"); it != x.end() && !leer_oder_null(*it)) return "i:" + klartext(*it);
    if (auto it = x.find("ts"); it != x.end() && !leer_oder_null(*it)) return "t:" + klartext(*it);
  }
  return "k:" + kanonisch(x);
}

std::string vorlagen_id(const Json& v) {
  if (!v.is_object()) return {};
  auto it = v.find("id");
  if (it == v.end() || leer_oder_null(*it)) return {};
  return klartext(*it);
}

Json zusammenfuehren(std::string_view art, const Json& aktuell, const Json& gesichert) {
  if (aktuell.is_null()) return gesichert;
  if (gesichert.is_null()) return aktuell;
  const bool einstellung = art == "einstellung";
  if (aktuell.is_object() && gesichert.is_object()) {
    Json out = aktuell;
    for (auto it = gesichert.begin(); it != gesichert.end(); ++it) {
      auto hier = out.find(it.key());
      if (hier == out.end()) {
        out[it.key()] = it.value();
      } else if (einstellung && it.key() == "settings_replaced" && hier->is_object() && it.value().is_object()) {
        for (auto g = it.value().begin(); g != it.value().end(); ++g) {
          if (!hier->contains(g.key())) (*hier)[g.key()] = g.value();
        }
      } else {
        *hier = zusammenfuehren(art, *hier, it.value());
      }
    }
    return out;
  }
  if (einstellung) return gesichert;
  if (aktuell.is_array() && gesichert.is_array()) {
    Json out = aktuell;
    std::unordered_set<std::string> gesehen;
    for (const auto& x : aktuell) gesehen.insert(identitaet(x));
    for (const auto& x : gesichert) {
      if (gesehen.insert(identitaet(x)).second) out.push_back(x);
    }
    return out;
  }
  if (aktuell.is_number() && gesichert.is_number()) return kleiner(aktuell, gesichert) ? gesichert : aktuell;
  return aktuell;
}

std::set<std::string> papierkorb_identitaeten(const Eintrag& e, const Ordner& appdata) {
  // The device's own archive has its trash too, so it is covered with the
  // account files and their archives.
  static const std::regex HISTORIE("^history(?:-.+)?(?:_archiv)?\\.json$");
  std::set<std::string> out;
  try {
    if (!std::regex_match(e.rel, HISTORIE)) return out;
    const std::string name = "history_trash" + e.rel.substr(std::string_view("history").size());
    const auto korb = eintrag_fuer(name, appdata);
    std::error_code ec;
    if (!korb || !fs::exists(korb->pfad, ec)) return out;
    const auto [inhalt, grund] = lesen(*korb);
    if (!inhalt.is_array()) return out;
    for (const auto& x : inhalt) out.insert(identitaet(x));
  } catch (...) {
    out.clear();
  }
  return out;
}

std::string text_vereinigen(const Json& aktuell, const Json& gesichert) {
  std::vector<std::string> zeilen;
  std::unordered_set<std::string> gesehen;
  if (aktuell.is_string()) {
    for (auto& z : text::zeilen(aktuell.get_ref<const std::string&>())) {
      if (blank(z)) continue;
      gesehen.insert(z);
      zeilen.push_back(std::move(z));
    }
  }
  if (gesichert.is_string()) {
    for (auto& z : text::zeilen(gesichert.get_ref<const std::string&>())) {
      if (!blank(z) && gesehen.insert(z).second) zeilen.push_back(std::move(z));
    }
  }
  std::string out;
  for (const auto& z : zeilen) out += z + "\n";
  return out;
}

Json zeilen_vereinigen(const Json& aktuell, const Json& gesichert) {
  return zusammenfuehren("vereinigung", aktuell.is_array() ? aktuell : Json::array(),
                         gesichert.is_array() ? gesichert : Json::array());
}

Json vorlagen_vereinigen(const Json& aktuell, const Json& gesichert) {
  if (!aktuell.is_object()) return gesichert;
  if (!gesichert.is_object()) return aktuell;
  Json out = aktuell;
  const auto liste = [](const Json& obj, const char* key) {
    auto it = obj.find(key);
    return it != obj.end() && it->is_array() ? *it : Json::array();
  };
  std::set<std::string> geloescht;
  for (const auto& x : liste(aktuell, "papierkorb")) {
    if (x.is_object()) geloescht.insert(vorlagen_id(x.value("vorlage", Json())));
  }
  geloescht.erase("");
  for (const char* key : {"vorlagen", "sammlungen"}) {
    const std::set<std::string> gesperrt = std::string_view(key) == "vorlagen" ? geloescht : std::set<std::string>{};
    Json jetzt = liste(aktuell, key);
    std::set<std::string> da;
    for (const auto& x : jetzt) da.insert(vorlagen_id(x));
    for (const auto& x : liste(gesichert, key)) {
      const std::string id = vorlagen_id(x);
      if (id.empty() || da.contains(id) || gesperrt.contains(id)) continue;
      da.insert(id);
      jetzt.push_back(x);
    }
    out[key] = std::move(jetzt);
  }
  std::set<std::string> aktiv;
  for (const auto& x : out["vorlagen"]) aktiv.insert(vorlagen_id(x));
  Json korb = liste(aktuell, "papierkorb");
  std::set<std::string> im_korb;
  for (const auto& x : korb) {
    if (x.is_object()) im_korb.insert(vorlagen_id(x.value("vorlage", Json())));
  }
  for (const auto& x : liste(gesichert, "papierkorb")) {
    const std::string id = x.is_object() ? vorlagen_id(x.value("vorlage", Json())) : std::string();
    if (id.empty() || im_korb.contains(id) || aktiv.contains(id)) continue;
    im_korb.insert(id);
    korb.push_back(x);
  }
  out["papierkorb"] = std::move(korb);
  for (auto it = gesichert.begin(); it != gesichert.end(); ++it) {
    if (!out.contains(it.key())) out[it.key()] = it.value();
  }
  return out;
}

Json& einstellung_version(Json& neu, const Json& gesichert) {
  if (!neu.is_object() || !gesichert.is_object()) return neu;
  std::int64_t version = 0;
  auto it = gesichert.find("settings_version");
  if (it != gesichert.end()) {
    const Json& v = *it;
    if (v.is_number_integer() && !v.is_number_unsigned()) {
      version = v.get<std::int64_t>();
    } else if (v.is_number_unsigned()) {
      version = v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                    ? 0
                    : static_cast<std::int64_t>(v.get<std::uint64_t>());
    } else if (v.is_number_float()) {
      const double d = v.get<double>();
      version = std::isfinite(d) && std::fabs(d) < 9e18 ? static_cast<std::int64_t>(std::trunc(d)) : 0;
    } else if (v.is_string()) {
      static const std::regex GANZ("^\\s*([+-]?[0-9]{1,18})\\s*$");
      std::smatch m;
      const std::string& s = v.get_ref<const std::string&>();
      if (std::regex_match(s, m, GANZ)) version = std::stoll(m[1].str());
    }
  }
  neu["settings_version"] = version;
  return neu;
}

bool ziziru_geloescht(const Eintrag& e) {
  const std::string name = e.pfad.filename().string();
  const fs::path ordner = e.pfad.parent_path();
  std::error_code ec;
  if (name.starts_with("chat-")) return fs::exists(ordner / ("weg-" + name.substr(5)), ec);
  if (name.starts_with("weg-")) return fs::exists(ordner / ("chat-" + name.substr(4)), ec);
  return false;
}

void ziziru_uebersicht_beiseite(const std::set<fs::path>& ordner) {
  for (const auto& o : ordner) {
    try {
      const fs::path alt = o / "uebersicht.qvv";
      std::error_code ec;
      if (!fs::exists(alt, ec)) continue;
      const fs::path ziel = o / freier_name(o, "uebersicht.qvv.vor-wiederherstellen-" + stempel());
      intern::umbenennen_neu(alt, ziel);
    } catch (...) {
    }
  }
}

}  // namespace quorvel::datensicherung
