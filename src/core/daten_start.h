#pragma once

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/einstellungen.h"

// The data part of the program start: before the settings are loaded, the
// previous version's data are backed up, a scheduled restore or move is
// applied and values rescued at uninstall come back; after loading, the
// regular backup runs. The work is done by the data-safety and uninstall
// services of a higher layer, which the start registers here; every ordinary
// error is contained.
namespace quorvel::daten_start {

using Ordner = std::optional<std::filesystem::path>;

// The data-safety service.
struct Datensicherung {
  // The backup before the first start of a new version: its path, or none.
  std::function<Ordner(const std::string& app_version, const Ordner& appdata, const Ordner& lad)>
      vor_update_sichern;
  // Applies a scheduled restore or move: its report, or null when none was pending.
  std::function<nlohmann::ordered_json(const Ordner& appdata, const std::string& app_version, const Ordner& lad)>
      ausstehendes_anwenden;
  // The regular backup: records its bookkeeping with set on `cfg`, never saves.
  std::function<Ordner(config::Einstellungen& cfg, const std::string& app_version, const Ordner& appdata,
                       const Ordner& ordner)>
      regelmaessig_sichern;
};

// The uninstall-choice service: copies rescued values back where missing and
// answers the relative paths copied.
struct DeinstallWahl {
  std::function<std::vector<std::string>(const std::filesystem::path& lad, const std::filesystem::path& appdata)>
      nach_neuinstallation_zurueck;
};

// How the services are loaded (raising when they cannot be) and where the
// default folders are. Unset loaders count as services that cannot be loaded.
struct Dienste {
  std::function<Datensicherung()> datensicherung;
  std::function<DeinstallWahl()> deinstall_wahl;
  std::function<std::filesystem::path()> ordner;  // the data folder; default: appdata_dir
  std::function<std::filesystem::path()> lad;     // the local installation folder
};
void set_dienste(Dienste dienste);

// Runs before the settings are loaded. The report holds `update_sicherung`
// (path text or null), `zurueck` (list of relative paths) and `eingespielt`
// (the applied report or null). Never raises an ordinary error.
nlohmann::ordered_json vor_dem_laden(const std::string& app_version, const Ordner& appdata = {},
                                     const Ordner& lad = {});

// Runs right after loading: the regular backup, and one save when its
// bookkeeping changed. Returns the backup's path, or none (also after any
// ordinary error).
Ordner nach_dem_laden(config::Einstellungen& cfg, const std::string& app_version, const Ordner& appdata = {},
                      const Ordner& ordner = {});

}  // namespace quorvel::daten_start
