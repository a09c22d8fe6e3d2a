#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/json_text.h"
#include "core/local_time.h"
#include "core/text/utf.h"
#include "platform/known_folders.h"
#include "update/datensicherung/datensicherung.h"
#include "update/datensicherung/intern.h"

namespace quorvel::datensicherung {
namespace {

double als_zahl(const Json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    try {
      return std::stod(v.get<std::string>());
    } catch (...) {
    }
  }
  return 0;
}

}  // namespace

std::vector<fs::path> sicherungen_listen(std::string_view art, const Ordner& ordner, const Ordner& appdata) {
  auto liste = eigene(ordner ? *ordner : datenordner(appdata) / ORDNER_INTERN, art);
  std::reverse(liste.begin(), liste.end());
  return liste;
}

std::string stand_lesen(const Ordner& appdata) {
  try {
    const Json v = json_text::parse(intern::datei_bytes(datenordner(appdata) / STAND_DATEI, 1 << 20));
    if (!v.is_object()) return {};
    const Json z = v.value("zuletzt", Json());
    if (z.is_null() || z == false || z == 0 || z == "") return {};
    return z.is_string() ? z.get<std::string>() : kanonisch(z);
  } catch (...) {
    return {};
  }
}

void stand_schreiben(const Ordner& appdata, const std::string& version) {
  try {
    atomar(datenordner(appdata) / STAND_DATEI, json_text::dump(Json{{"zuletzt", version}}));
  } catch (...) {
  }
}

std::string sicher(std::string_view text) {
  std::string out;
  bool lauf = false;
  for (char c : text) {
    const bool gut = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                     c == '_' || c == '-';
    if (gut) {
      out += c;
      lauf = false;
    } else if (!lauf) {
      out += '_';
      lauf = true;
    }
  }
  if (out.size() > 40) out.resize(40);
  return out.empty() ? "x" : out;
}

Ordner vor_update_sichern(const std::string& app_version, const Ordner& appdata, const Ordner& lad) {
  try {
    if (app_version.empty()) return std::nullopt;
    const std::string zuletzt = stand_lesen(appdata);
    if (zuletzt == app_version) return std::nullopt;
    const Json paket = paket_bauen(zuletzt, appdata, lad);
    if (paket["dateien"].empty() && !paket["ausgelassen"].empty()) return std::nullopt;
    Anlage a;
    a.app_version = zuletzt;
    a.appdata = appdata;
    a.lad = lad;
    a.paket = paket;
    a.name = "vor-update-" + (zuletzt.empty() ? std::string("unbekannt") : sicher(zuletzt)) + "-zu-" +
             sicher(app_version) + "-" + stempel() + ENDUNG;
    const auto pfad = sicherung_anlegen("vor-update", a);
    stand_schreiben(appdata, app_version);
    return pfad;
  } catch (...) {
    return std::nullopt;
  }
}

fs::path dokumente_ordner() {
  try {
    return platform::documents_folder();
  } catch (...) {
    return platform::home_folder() / "Documents";
  }
}

std::optional<fs::path> regelmaessig_sichern(config::Einstellungen& cfg, std::optional<double> jetzt,
                                             const Ordner& ordner, const Ordner& appdata,
                                             const std::string& app_version, double min_abstand_s,
                                             const Ordner& lad) {
  try {
    if (cfg.get("sicherung_aktiv", false) != true) return std::nullopt;
    const double now = jetzt ? *jetzt
                             : std::chrono::duration<double>(local_time::current().time_since_epoch()).count();
    double letzte = als_zahl(cfg.get("sicherung_letzte_zeit", 0));
    // A last time in the future (a clock set back) counts as now, so the
    // backup waits one spacing and never for good.
    if (letzte > now) {
      letzte = now;
      cfg.set("sicherung_letzte_zeit", now);
    }
    if (letzte != 0 && now - letzte < min_abstand_s) return std::nullopt;
    const Json paket = paket_bauen(app_version, appdata, lad);
    if (paket["dateien"].empty()) return std::nullopt;
    const std::string hash = inhalts_hash(paket);
    const Json alt = cfg.get("sicherung_hash", "");
    if (alt.is_string() && alt.get<std::string>() == hash) {
      cfg.set("sicherung_letzte_zeit", now);
      return std::nullopt;
    }
    fs::path ziel;
    if (ordner) {
      ziel = *ordner;
    } else if (const Json o = cfg.get("sicherung_ordner", ""); o.is_string() && !o.get<std::string>().empty()) {
      ziel = o.get<std::string>();
    } else {
      ziel = dokumente_ordner() / ORDNER_DOKUMENTE;
    }
    const auto zeit = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(now)));
    Anlage a;
    a.ordner = ziel;
    a.name = "regelmaessig-" + local_time::format(zeit, "%Y-%m-%d") + ENDUNG;
    a.paket = paket;
    const auto pfad = sicherung_anlegen("regelmaessig", a);
    cfg.set("sicherung_letzte_zeit", now);
    cfg.set("sicherung_hash", hash);
    cfg.set("sicherung_fehler", "");
    return pfad;
  } catch (const std::exception& e) {
    try {
      std::u32string t = text::from_utf8(e.what());
      if (t.size() > 200) t.resize(200);
      cfg.set("sicherung_fehler", text::to_utf8(t));
    } catch (...) {
    }
    return std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace quorvel::datensicherung
