#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// What happens to the user's data when the program is removed. The default
// keeps everything; "loeschen" moves the data folder and the local account
// folder into the recycle bin, never for good. User values of the install
// folder, which the installer removes, are copied into the data folder first
// and come back at the next start after a reinstall. Nothing here raises.
namespace quorvel::deinstall_wahl {

inline constexpr const char* WAHL_BEHALTEN = "behalten";
inline constexpr const char* WAHL_LOESCHEN = "loeschen";
inline constexpr const char* WAHL_SCHLUESSEL = "deinstall_daten";
inline constexpr int FRIST_S = 12;
inline constexpr const char* RETTUNG_ORDNER = "bleibt-nach-deinstallation";

using Protokoll = std::function<void(const std::string&)>;
// Asks the user: "behalten", "loeschen" or "" (no answer).
using Fragen = std::function<std::string()>;

// The choice made in advance in the settings (read raw), or "".
std::string gespeicherte_wahl(const std::filesystem::path& appdata);
// The whole uninstall-time sequence; the report holds wahl, quelle,
// gerettet, geloescht, konto and am. Without `fragen` no question is asked.
nlohmann::ordered_json beim_deinstallieren(const std::filesystem::path& lad, const std::filesystem::path& appdata,
                                           const Fragen& fragen = {}, const Protokoll& protokoll = {},
                                           bool interaktiv = true);
// The place folders of the install folder whose files are not all in the
// rescue folder: the clean-up leaves them standing.
std::vector<std::string> rettung_offen(const std::filesystem::path& lad, const std::filesystem::path& appdata);
// The data question in the uninstall window, on the hook's remaining time.
std::string fenster_fragen(double hoechstens_s = FRIST_S + 4.0);
std::vector<std::string> nutzerwerte_retten(const std::filesystem::path& lad, const std::filesystem::path& appdata);
std::vector<std::string> nach_neuinstallation_zurueck(const std::filesystem::path& lad,
                                                      const std::filesystem::path& appdata);
nlohmann::ordered_json daten_loeschen(const std::filesystem::path& appdata);
nlohmann::ordered_json konto_loeschen(const std::filesystem::path& konto);
// "" when the folder may go into the recycle bin, else why not.
std::string datenordner_sicher(const std::filesystem::path& ordner, const std::string& name = {});
bool kopiere_ohne_ueberschreiben(const std::filesystem::path& quelle, const std::filesystem::path& ziel);
std::vector<std::pair<std::string, std::string>> nutzerdateien(const std::filesystem::path& wurzel);

}  // namespace quorvel::deinstall_wahl
