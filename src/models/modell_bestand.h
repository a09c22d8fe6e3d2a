#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

// Which speech models exist, where their files lie on this machine (the own
// folder, the shared folder), how large each must be, its licence and the
// memory it needs; and the clean-up of half downloads nobody needs any
// more. Only reads, except for that clean-up when asked to delete. Keeps no
// state: every call looks at the catalogue and the disk afresh.
namespace quorvel::modell_bestand {

inline constexpr double RAM_FAKTOR = 1.3;
inline constexpr double RAM_RESERVE_GB = 1.0;
inline constexpr double GB = 1073741824.0;
inline constexpr std::array<std::string_view, 1> NICHT_TEILBAR = {"qwen3-asr-1.7b"};
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> NAMEN = {{
    {"whisper-large-v3", "Pelko (Whisper large-v3)"},
    {"whisper-large-v3-turbo", "Whisper large-v3 Turbo"},
    {"whisper-large-v3-turbo-german", "Whisper Turbo Deutsch (bisheriges Modell)"},
    {"qwen3-asr-1.7b", "Qwen3-ASR 1.7B (Englisch)"},
}};
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 3> LIZENZ_URL = {{
    {"MIT", "https://opensource.org/license/mit"},
    {"Apache-2.0", "https://www.apache.org/licenses/LICENSE-2.0"},
    {"CC-BY-4.0", "https://creativecommons.org/licenses/by/4.0/"},
}};
inline constexpr std::array<std::string_view, 5> REST_ENDUNGEN = {".part", ".neu", ".tmp", ".dl", ".partial"};
inline constexpr double REST_ALTER_TAGE = 7;

// One place where a model file was found.
struct Ort {
  std::string wo;  // "eigen" or "gemeinsam"
  std::string pfad;
  std::int64_t bytes;
  bool bereit;  // exactly the catalogued size
  bool operator==(const Ort&) const = default;
};

struct Modell {
  std::string model_id;
  std::string name;
  std::string rel;
  std::int64_t soll_bytes = 0;
  std::string sha256;
  std::string lizenz;
  bool lizenz_geprueft = false;
  double ram_min_gb = 0;
  bool geschaetzt = true;
  bool teilbar = true;
  std::vector<Ort> orte;

  std::string lizenz_url() const;
  // "bereit", "unvollständig" or "fehlt".
  std::string status() const;
};

// ok is false only for a sure no.
struct Urteil {
  bool ok;
  std::string grund;    // "", "ram_gesamt", "ram_frei" or "platte"
  std::string hinweis;  // the message for the user
  bool operator==(const Urteil&) const = default;
};

// Figures in GB; empty where they could not be read.
struct Umgebung {
  std::optional<double> ram_gesamt_gb;
  std::optional<double> ram_frei_gb;
  std::optional<double> platte_frei_gb;
};

// Every model of both catalogues once (current first), with its places;
// empty when the catalogue cannot be read. Never raises.
std::vector<Modell> modelle() noexcept;

// One row per model, in the order of modelle(), with the keys the models
// page shows. Never raises.
std::vector<nlohmann::ordered_json> uebersicht() noexcept;

// The machine's memory and the free space of the own data folder's drive.
Umgebung umgebung_lesen() noexcept;

// Whether the model fits this machine; any figure that cannot be measured,
// and any error, gives the positive verdict. `umgebung` empty: read now.
Urteil speicher_urteil(std::string_view model_id, const std::optional<Umgebung>& umgebung = std::nullopt) noexcept;

// The working memory a model file of `soll_bytes` needs, in GB, a multiple
// of 0.5.
double ram_bedarf_gb(std::int64_t soll_bytes);

// Files with the endings of half downloads in the "models" folder of each
// root (default: the own and the shared data folder) whose modification time
// is not later than `alter_tage` days before `jetzt` (seconds since the
// epoch; default now). Reports them; deletes them too unless `trocken`.
// Never folders, never links.
std::vector<std::string> verwaiste_reste(const std::optional<std::vector<std::string>>& wurzeln = std::nullopt,
                                         double alter_tage = REST_ALTER_TAGE, bool trocken = true,
                                         std::optional<double> jetzt = std::nullopt);

// f's text; empty when it raises or gives nothing.
std::string _sicher(const std::function<std::string()>& f) noexcept;

// The top-down walk below `basis`: (folder, its subfolders, its files); links
// to folders are not entered, unreadable folders skipped; empty on any error.
std::vector<std::tuple<std::string, std::vector<std::string>, std::vector<std::string>>> _gehe(
    const std::string& basis);

}  // namespace quorvel::modell_bestand
