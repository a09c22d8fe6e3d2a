#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "update/deinstall/anzeige.h"
#include "update/deinstall/haken.h"
#include "update/deinstall/waechter.h"

// The uninstall's own clean-up, in the installer framework's uninstall hook:
// the fixed inventory of the program's places, the check list for the
// window, stopping the program's own processes, another installation that
// shares the data, and the clean-up run with its report. No Qt.
namespace quorvel::deinstall {

using Json = nlohmann::ordered_json;


inline constexpr const char* TEMP_NAMEN[] = {"Quorvel Rettung", "QuorvelDiscordF24.lock"};
inline constexpr const char* MODELL_NAMEN[] = {"models", "whisper", "parakeet-laufzeit", "whisper-pinned"};
inline constexpr const char* GEMEINSAME_ABLAGEN[] = {"models", "whisper", "whisper-pinned", "parakeet-laufzeit"};
// This installation's program folder keeps these for the framework (lower case).
inline constexpr const char* RAHMEN_EIGENES[] = {"update.exe", "packages",    "current", "sq.version",
                                                 "update.log", "quorvel.exe", ".dead"};
// The report key listing them.
inline constexpr const char* RAHMEN_SCHLUESSEL = "rahmen";
inline constexpr const char* WER_SCHLUESSEL = "Software\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps";
inline constexpr const char* WER_NAMEN[] = {"Quorvel-Daza.exe", "Quorvel.exe"};

struct Bereich {
  double von;
  double bis;
};
inline constexpr Bereich BEREICH_PROZESSE{1, 8};
inline constexpr Bereich BEREICH_AUTOSTART{8, 14};
inline constexpr Bereich BEREICH_GEMEINSAM{14, 34};
inline constexpr Bereich BEREICH_LOKAL{34, 70};
inline constexpr Bereich BEREICH_ROAMING{70, 86};
inline constexpr Bereich BEREICH_TEMP{86, 88};
inline constexpr Bereich BEREICH_REGISTRY{88, 90};

// The registry as the uninstall touches it: the current user's keys only.
class Registry {
 public:
  virtual ~Registry() = default;
  // None when the key or the value is missing or unreadable.
  virtual std::optional<std::string> lesen(const std::string& schluessel, const std::string& wert);
  // Raises when the key is missing or the value cannot be set.
  virtual void schreiben(const std::string& schluessel, const std::string& wert, const std::string& inhalt);
  // Only a key without subkeys goes; false otherwise.
  virtual bool schluessel_weg(const std::string& schluessel);
};

// The names allowed directly in TEMP: the fixed ones, and this system's
// name of the rescue folder (which carries the user's id in a shared /tmp).
std::vector<std::string> temp_namen();

// (path, "ordner" | "temp") in the fixed order.
std::vector<std::pair<std::string, std::string>> ziele(const Umg& umg = std::nullopt, bool daten_behalten = false);
std::vector<std::string> gemeinsame_ordner(const Umg& umg = std::nullopt);
bool gemeinsam_in_testwurzel(const Umg& umg = std::nullopt);
std::vector<std::string> pruefliste(const Umg& umg = std::nullopt, const std::string& eigene = {},
                                    bool mit_gemeinsam = true, bool daten_behalten = false);

// Another installation of this user sharing the data folders, "" for none.
std::string andere_installation(const std::string& eigene, const Umg& umg = std::nullopt, Registry* registry = nullptr);

// Ends every process running from one of `ordner` (the guard's allowed ones
// only), never this process or its ancestors; fills `prozesse` and maybe
// `hinweise` of `bericht`. Each of the two waits takes at most 3 s and
// what `frist` still has.
void prozesse_beenden(const std::vector<std::string>& ordner, Json& bericht, const Umg& umg = std::nullopt,
                      const Frist* frist = nullptr);
Json prozesse_vorab(const Umg& umg = std::nullopt, bool mit_gemeinsam = true, const Frist* frist = nullptr);

struct Raeumauftrag {
  std::vector<std::string> argv;  // the process's arguments when empty
  Umg umg;
  std::string exe;                // the running executable when empty
  Registry* registry = nullptr;   // a test run without one leaves the registry alone
  Anzeige* anzeige = nullptr;
  bool daten_behalten = false;
  const Frist* frist = nullptr;
  // Places that stay whatever the list says (user values whose rescue
  // failed); each is reported as left.
  std::vector<std::string> bleibt;
};
// The report: gelaufen, geraeumt, fehler, rahmen, registry, hinweise,
// prozesse, andere. Never raises for an ordinary failure.
Json raeumen(const Raeumauftrag& auftrag);
// One program folder: entry by entry (this installation's program folder,
// or with an active window and a range), else in one go.
void ordner_raeumen(const std::string& ordner, const std::string& eigene, Json& bericht, const Umg& umg,
                    Anzeige* anzeige, std::optional<Bereich> bereich,
                    std::pair<std::string, std::string> schritte, const Frist* frist = nullptr,
                    const std::vector<std::string>& bleibt = {});
inline constexpr const char* GRUND_BLEIBT = "bleibt stehen: die Nutzerwerte sind nicht vollständig gerettet";
// One JSON line into QUORVEL_DEINSTALL_BERICHT, or, when something was
// left, into Quorvel-Deinstallation.log in TEMP; never raises.
void bericht_ablegen(const Json& bericht, const Umg& umg = std::nullopt);

}  // namespace quorvel::deinstall
