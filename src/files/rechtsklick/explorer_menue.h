#pragma once

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/rechtsklick/menue_layout.h"
#include "files/rechtsklick/programm.h"
#include "files/rechtsklick/registrierung.h"

// Writing, removing, reading and reconciling the right-click cascade in the
// current user's classes, and its counterpart for the file managers of this
// desktop (see desktop_menue.h), which every write and removal pulls along.
namespace quorvel::rechtsklick::explorer_menue {

using layout::Befund;
using RegPtr = std::shared_ptr<Registrierung>;

// ---- reading and removing primitives; none lets a registry error out but
// `loesche_baum` and `loesche_verb_mit_eltern`.
std::vector<std::string> kinder(Registrierung& w, const std::string& pfad);
std::optional<RegWert> lies_wert(Registrierung& w, const std::string& pfad, const std::string& name);
void wert_weg(Registrierung& w, const std::string& pfad, const std::string& name);
bool ist_leer(Registrierung& w, const std::string& pfad);
bool loesche_baum(Registrierung& w, const std::string& pfad);
bool loesche_verb_mit_eltern(Registrierung& w, std::string_view wurzel, std::string_view endung);
int veraltetes_entfernen(Registrierung& w, std::string_view wurzel, const menue_plan::Plan& plan,
                         const std::set<std::string>& geschrieben, const std::set<std::string>& gruppen_ok);

// Where the file managers' menu files go: `ordner` when given; for the
// standard root the user's data folder ($XDG_DATA_HOME); otherwise none.
std::optional<std::filesystem::path> desktop_ziel(std::string_view wurzel,
                                                  const std::optional<std::filesystem::path>& ordner);

struct Ausschalten {
  std::string wurzel = std::string(layout::STANDARD_WURZEL);
  std::optional<std::vector<std::string>> endungen;
  RegPtr reg;
  std::optional<std::filesystem::path> paket_ordner;
};
// Removes our verb from every extension (and parents it emptied) and the
// submenu tree. Registry errors are counted; the guard's refusal raises.
Befund ausschalten(const Ausschalten& opt = {});
// The uninstall's removal: never raises.
Befund aufraeumen(std::string_view wurzel = layout::STANDARD_WURZEL, RegPtr reg = {}) noexcept;

// ---- the state the registry really holds.
struct Zustand {
  int eingetragen = 0;
  int erwartet = 0;
  bool ziel_vorhanden = false;
  std::set<std::string> staende;
  bool an() const { return erwartet > 0 && eingetragen == erwartet && ziel_vorhanden; }
  bool teilweise() const { return (eingetragen > 0 && eingetragen < erwartet) || (eingetragen > 0 && !ziel_vorhanden); }
};
using Zerleger = std::function<std::vector<std::string>(std::string_view)>;
struct ZustandOptionen {
  std::string wurzel = std::string(layout::STANDARD_WURZEL);
  std::optional<std::vector<std::string>> endungen;
  RegPtr reg;
  Zerleger zerlege;  // none: the plain splitter of the quoted parts
  // Where the file managers' entries lie, when they are the whole menu.
  std::optional<std::filesystem::path> paket_ordner;
};
Zustand zustand(const ZustandOptionen& opt = {});
std::vector<std::string> befehle_der_gruppe(Registrierung& w, std::string_view wurzel, std::string_view fmt);
bool programm_da(const std::vector<std::string>& teile);
// Splits at blanks outside double quotes and drops the quotes.
std::vector<std::string> zerlege_einfach(std::string_view befehl);

// ---- writing.
struct Einschalten {
  std::string symbol;
  std::string titel;  // empty: titel_fuer(sprache)
  std::optional<std::string> sprache;
  std::string wurzel = std::string(layout::STANDARD_WURZEL);
  std::optional<std::vector<std::string>> endungen;
  RegPtr reg;
  std::optional<menue_plan::Plan> plan;
  std::optional<konverter::ziele::Faehigkeiten> faehig;
  std::optional<std::filesystem::path> paket_ordner;
  // The program's parts for the file managers' Exec lines; none: taken
  // from `basis` by the plain splitter.
  std::optional<std::vector<std::string>> teile;
};
Befund einschalten(std::string_view basis, const Einschalten& opt = {});

// ---- reconciliation.
struct Abgleich {
  std::optional<std::string> sprache;
  std::string wurzel = std::string(layout::STANDARD_WURZEL);
  RegPtr reg;
  std::optional<std::vector<std::string>> endungen;
  std::optional<konverter::ziele::Faehigkeiten> faehig;
  std::optional<std::filesystem::path> paket_ordner;
  // The program's start parts (autostart's choice); none: no program.
  programm::Teile teile;
  // The lock file that serialises menu writers across processes; none:
  // rechtsklick.lock in the program's data folder.
  std::optional<std::filesystem::path> sperrdatei;
};
// Runs `arbeit` as the only menu writer: within the process and, through
// an open-file lock on `sperrdatei` (none: rechtsklick.lock in the
// program's data folder), across processes. A writer already holding it on
// this thread just runs. Raises std::system_error when the lock cannot be had.
void unter_sperre(const std::optional<std::filesystem::path>& sperrdatei, const std::function<void()>& arbeit);

// None when the wish is off; otherwise what was (or was not) written.
std::optional<Befund> abgleichen(bool wunsch_an, const Abgleich& opt);
// The same on the thread "rechtsklick-abgl"; errors become a failed record.
std::future<std::optional<Befund>> abgleichen_im_hintergrund(bool wunsch_an, Abgleich opt);

// The settings switch "eingaenge/rechtsklick": missing means on.
inline constexpr std::string_view K_RECHTSKLICK = "eingaenge/rechtsklick";
// The settings as the hooks read them: the map and the interface language.
// Raises for a settings file that exists but is no readable JSON object.
using ConfigLesen = std::function<std::pair<std::string, std::optional<std::string>>()>;
// The settings file's text (raw) as read from `datei`, with its language:
// a missing file gives "{}".
std::pair<std::string, std::optional<std::string>> config_lesen(const std::filesystem::path& datei);
bool wunsch_aus_config(std::string_view config_text);

// The install and update hooks: reads the wish and the language under the
// writers' lock and reconciles. Never raises.
std::optional<Befund> nach_installation(const ConfigLesen& lesen, const Abgleich& opt) noexcept;

// ---- the language follow-up.
// Registers a listener for language changes (given by the program's
// interface); a failure raises.
using SprachAnmeldung = std::function<void(std::function<void(const std::string&)>)>;
void sprach_anmeldung_setzen(SprachAnmeldung anmeldung, ConfigLesen lesen, Abgleich vorlage);
// Registers the listener once; a failed registration is tried again later.
void sprache_beobachten();
// The listener: records the newest language and makes sure one worker runs.
void bei_sprachwechsel(const std::string& code);
// One reconciliation for `sprache` with the wish as the settings hold it.
std::optional<Befund> sprache_gewechselt(const std::string& sprache, const ConfigLesen& lesen, Abgleich opt) noexcept;
// Tests: whether the language worker is still marked as running, and the
// listener's registration state.
bool sprach_arbeiter_laeuft();
void sprach_zuruecksetzen();

}  // namespace quorvel::rechtsklick::explorer_menue
