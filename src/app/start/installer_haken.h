#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/paths_cleanup.h"
#include "platform/clock.h"

// The program's own work at the installer framework's hooks, before the
// framework's handling: the uninstall clean-up with the user's data choice,
// and the right-click entry after install and update. No Qt, no controller;
// nothing here raises, since an exception would abort the uninstallation.
namespace quorvel::eingaenge::bruecke {
class MenueDienst;
}

namespace quorvel::start::installer {

inline constexpr const char* WAHL_LOESCHEN = "loeschen";
// The time the installer framework grants the whole uninstall hook.
inline constexpr double HAKEN_FRIST_S = 30.0;
inline constexpr const char* WAHL_BEHALTEN = "behalten";

// The starter's native uninstall window.
class Deinstallanzeige {
 public:
  virtual ~Deinstallanzeige() = default;
  // A valid progress file was named.
  virtual bool aktiv() const { return true; }
  // The window's texts in the program's language; they go first, since the
  // window waits briefly for them.
  virtual void worte(bool /*daten_behalten*/) {}
  virtual void marke(double prozent, const std::string& schritt) = 0;
  virtual void pruefen(const std::vector<std::string>& orte) = 0;
  virtual void uebrig(const std::vector<std::string>& pfade) = 0;
  virtual void ende(bool ok) = 0;
};

using Protokoll = std::function<void(const std::string& zeile)>;
using Fehlerliste = std::vector<std::pair<std::string, std::string>>;  // path and reason

// What the clean-up works with. Each part may raise; its section catches.
struct Deinstallation {
  // The choice report: `wahl`, `geloescht` and `konto` (each {ok, grund} or null).
  std::function<nlohmann::ordered_json(const std::filesystem::path& lokal, const std::filesystem::path& appdata,
                                       const Protokoll& protokoll, bool interaktiv)>
      beim_deinstallieren;
  // The window with its words and the first mark sent; null without one.
  std::function<std::unique_ptr<Deinstallanzeige>(bool daten_behalten)> anzeige_oeffnen;
  std::function<std::string()> eigene_wurzel;
  std::function<std::string(const std::string& eigene)> andere_installation;
  // Why the shared folder must stay; empty when it may be cleared.
  std::function<std::string(const std::string& eigene)> gemeinsam_fremd;
  std::function<std::vector<std::string>(const std::string& eigene, bool mit_gemeinsam, bool daten_behalten)>
      pruefliste;
  std::function<void(bool mit_gemeinsam)> prozesse_vorab;
  std::function<std::string()> autostart_aufraeumen;    // the finding's line
  std::function<std::string()> launcher_aufraeumen;     // the report
  std::function<std::string()> rechtsklick_aufraeumen;  // the finding's line
  std::function<std::string()> paket_entfernen;         // "nicht_da", "entfernt" or "fehler"
  std::function<paths::RaeumBericht(bool trocken)> gemeinsam_raeumen;
  // The user folders; the report's `fehler` lists [path, reason] pairs.
  std::function<nlohmann::ordered_json(Deinstallanzeige* anzeige, bool daten_behalten)> raeumen;
  std::function<void(const nlohmann::ordered_json& bericht)> bericht_ablegen;
  Protokoll protokoll;
};

// The program's own parts: the shared-folder clean-up and the uninstall log
// of this build; the others are not part of this build and raise, so their
// sections log that and the data stay.
Deinstallation deinstallation_vorgabe();

// True when the data and the account folder stay; in doubt they do.
bool deinstall_wahl_ausfuehren(const Deinstallation& teile) noexcept;
void deinstallation_aufraeumen(const Deinstallation& teile) noexcept;

// The connection to the starter's removal window, built from the
// environment by `aus_umgebung` (null without a window): with its words sent
// and the first mark (1 %, "prepare") written; null when it is not active or
// any of that fails, so the clean-up then runs exactly as without a window.
std::unique_ptr<Deinstallanzeige> anzeige_oeffnen(
    bool daten_behalten, const std::function<std::unique_ptr<Deinstallanzeige>()>& aus_umgebung) noexcept;

// The profile folder name of another Windows user of this PC whose profile
// still holds the installer framework's `current` folder of the program;
// empty when none was found (a profile this user may not read counts as
// none). Never raises.
std::string fremde_installation() noexcept;

// Who else still reads the machine-wide shared model folder: empty when it
// may go; else the other user's profile, another installation of this user
// (`andere_installation` of the own folder `eigene`), or "Probe" for a trial
// run that would touch the machine's real shared folder. `in_testwurzel`:
// the shared folder lies inside the trial's test root. Failures of the two
// callables reach the caller.
std::string gemeinsam_fremd(const std::string& eigene, const std::function<bool()>& in_testwurzel,
                            const std::function<std::string(const std::string&)>& andere_installation);

// One time-stamped uninstall line in crash.log (and the mirror file of a
// trial run); never raises.
void deinstall_protokoll(const std::string& zeile) noexcept;

// The uninstall entry in the list of installed programs marked quiet again
// after install and update; its answer is ignored, every error swallowed.
void kasten_still(const std::function<std::string()>& kasten_abstellen) noexcept;
// Marks this installation's entry in the list of installed programs quiet.
std::string kasten_abstellen_vorgabe();

struct Rechtsklickbefund {
  bool ok = false;
  std::string zeile;
};

struct Rechtsklick {
  // None when the user switched the entry off.
  std::function<std::optional<Rechtsklickbefund>()> nach_installation;
  Protokoll protokoll;
  std::string schalter;  // the hook switch, for the log lines
  std::shared_ptr<platform::Clock> uhr = platform::system_clock();
  double frist_s = 10.0;
};

// The menu brought in line with the settings' wish and the current program.
Rechtsklick rechtsklick_vorgabe(const std::string& schalter);

// The right-click menu for the settings page and the start-up reconcile,
// on the user's real classes with the autostart's choice of program.
// `sprache_anmelden` registers a listener for the interface's language
// changes (the first real reconcile calls it), so the menu follows them.
std::shared_ptr<eingaenge::bruecke::MenueDienst> rechtsklick_dienst(
    std::function<void(std::function<void(const std::string&)>)> sprache_anmelden);

// Runs the set-up on the thread "rechtsklick-haken" and waits for it at
// most `frist_s`; false when it was still running then.
bool rechtsklick_nach_installation(const Rechtsklick& auftrag) noexcept;

// The hook's end: while a set-up thread still runs, the process ends here
// without static destructors, which would pull objects from under it.
int haken_beenden(int status) noexcept;

}  // namespace quorvel::start::installer
