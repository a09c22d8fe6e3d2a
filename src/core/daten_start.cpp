#include "core/daten_start.h"

#include <array>
#include <mutex>
#include <nlohmann/json.hpp>

#include "core/branding.h"
#include "core/config_appdata.h"
#include "core/paths.h"

namespace quorvel::daten_start {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::array<const char*, 3> SICHERUNG_SCHLUESSEL = {"sicherung_letzte_zeit", "sicherung_hash",
                                                             "sicherung_fehler"};

std::mutex dienste_mutex;
Dienste registriert;

Dienste dienste() {
  std::lock_guard lock(dienste_mutex);
  Dienste d = registriert;
  if (!d.ordner) d.ordner = config::appdata_dir;
  if (!d.lad) d.lad = [] { return paths::nutzerordner("LOCALAPPDATA", branding::APP_NAME); };
  return d;
}

template <class T>
T laden(const std::function<T()>& lader) {
  if (!lader) throw std::runtime_error("service not available");
  return lader();
}

std::vector<Json> sicherungsstand(const config::Quelle& cfg) {
  std::vector<Json> stand;
  for (const char* key : SICHERUNG_SCHLUESSEL) stand.push_back(cfg.get(key, nullptr));
  return stand;
}

}  // namespace

void set_dienste(Dienste d) {
  std::lock_guard lock(dienste_mutex);
  registriert = std::move(d);
}

Json vor_dem_laden(const std::string& app_version, const Ordner& appdata, const Ordner& lad) {
  Json bericht = {{"update_sicherung", nullptr}, {"zurueck", Json::array()}, {"eingespielt", nullptr}};
  const Dienste d = dienste();
  try {
    const Datensicherung sicherung = laden(d.datensicherung);
    if (auto pfad = sicherung.vor_update_sichern(app_version, appdata, lad)) {
      bericht["update_sicherung"] = pfad->string();
    }
    bericht["eingespielt"] = sicherung.ausstehendes_anwenden(appdata, app_version, lad);
  } catch (const std::exception&) {
  }
  try {
    const DeinstallWahl wahl = laden(d.deinstall_wahl);
    const std::filesystem::path lokal = lad ? *lad : d.lad();
    const std::filesystem::path daten = appdata ? *appdata : d.ordner();
    bericht["zurueck"] = wahl.nach_neuinstallation_zurueck(lokal, daten);
  } catch (const std::exception&) {
  }
  return bericht;
}

Ordner nach_dem_laden(config::Einstellungen& cfg, const std::string& app_version, const Ordner& appdata,
                      const Ordner& ordner) {
  try {
    const Datensicherung sicherung = laden(dienste().datensicherung);
    const auto vorher = sicherungsstand(cfg);
    Ordner ergebnis = sicherung.regelmaessig_sichern(cfg, app_version, appdata, ordner);
    if (sicherungsstand(cfg) != vorher) cfg.save();
    return ergebnis;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace quorvel::daten_start
