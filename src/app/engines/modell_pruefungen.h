#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "app/engines/engines.h"
#include "core/einstellungen.h"

// The fixed tests behind a few steps of engine, settings and update
// management: each decides one step of the operation that calls it.
namespace quorvel::app_engines {

// A CPU model (the folder form earlier versions left) is on disk: the model
// name as a folder, else a snapshot of its cache in the data root's models
// folder, with its three files and a vocabulary file, none of them empty.
// False on any file-system error.
bool ct2_modell_da(const std::string& modell);

// The three model files alone: an earlier CPU model kept for the way back.
bool modelldateien_da(const std::filesystem::path& ordner);
// Throws std::runtime_error "Vorheriges CPU-Modell nicht vollständig".
void frueheres_cpu_modell_pruefen(const std::filesystem::path& ordner);

// The patch names a setting the machine benchmark was measured with.
bool bench_veraltet(const nlohmann::ordered_json& patch);

// A value that must be on disk is not; "the key is not saved" reads as null.
bool gespeichert_weicht_ab(const nlohmann::ordered_json& erwartet, const nlohmann::ordered_json& gespeichert);
// Thrown when a recogniser-model change did not reach the disk.
using ModellstandFehler = ModellstandNichtGespeichert;
void gespeichert_bestaetigen(const nlohmann::ordered_json& erwartet, const nlohmann::ordered_json& gespeichert);

// What the legacy clean-up reports.
struct AltlastBericht {
  bool previous_files_removed = false;
  bool pending = false;
};
struct AufraeumFlags {
  bool asr_previous_files_removed = false;
  bool asr_cleanup_pending = false;
};
// The two clean-up flags to write, or none when the settings already hold
// them (then nothing is written or saved). A removal once noted stays noted.
std::optional<AufraeumFlags> aufraeum_flags_neu(const config::Quelle& cfg, const AltlastBericht& bericht);

inline constexpr int FEHLVERSUCHE_BIS_AUSWEG = 2;
// Some version the policy aims at or the updater offers failed to install
// often enough that the policy's way out applies.
bool ausweg_fehlversuche(const std::optional<std::string>& ziel, const std::string& angeboten,
                         const std::function<int(const std::string& version)>& fehlversuche);

}  // namespace quorvel::app_engines
