#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "watch/absturz_bericht.h"

// The crash module: the nets for a native crash (fault handler, restart
// after a crash), the crash files (crash.log, absturz.log, lauf.json), the
// run marker and its liveness test, the restart latch, and the readers of the
// system's event log that explain an unclean end at the next start. No
// interface toolkit and no numeric library, so it loads on the crash path.
// Every operation either cannot fail or swallows its failures and answers
// with a safe value.
namespace quorvel::absturz {

namespace fs = std::filesystem;

inline constexpr std::string_view NACH_ABSTURZ_FLAG = "--nach-absturz";
// RESTART_NO_HANG | RESTART_NO_PATCH | RESTART_NO_REBOOT.
inline constexpr std::uint32_t RESTART_FLAGS = 14;
inline constexpr std::size_t RESTART_MAX_ZEICHEN = 1024;
inline constexpr double NEUSTART_RIEGEL_S = 600;
// CREATE_NO_WINDOW has no meaning here; children never get a console.
inline constexpr std::uint32_t NO_WINDOW = 0;
inline constexpr std::string_view SPEICHER_QUELLE = "Microsoft-Windows-Resource-Exhaustion-Detector";

// --- crash nets and crash files ---------------------------------------------

// Arms the handler for fatal faults on crash.log at `pfad`; never raises.
void faulthandler_einschalten(const fs::path& pfad) noexcept;
// The same onto the standard error as it is now (a child whose error
// output its parent keeps in the child's log).
void faulthandler_auf_fehlerausgabe() noexcept;
// Whether the handler is armed (tests).
bool faulthandler_scharf() noexcept;

// The crash code of a Windows exception code text ("0xc0000005"); "A-107"
// for anything unlisted, malformed or empty.
std::string code_fuer(std::string_view ausnahmecode_hex);

// The newest error block of crash.log written before `bis_ts`, when it was
// written at or after `von_ts` (both cut to whole seconds); none otherwise.
std::optional<std::string> _crash_log_block(const fs::path& pfad, double von_ts,
                                            std::optional<double> bis_ts = std::nullopt) noexcept;
bool _crash_log_neuer_als(const fs::path& pfad, double start_ts, std::optional<double> bis_ts = std::nullopt) noexcept;
// The last memory-shortage line of that block, paths masked, at most 120
// characters; empty text when there is none.
std::string _crash_log_speicher(const fs::path& pfad, double start_ts,
                                std::optional<double> bis_ts = std::nullopt) noexcept;

fs::path _lauf_pfad(const fs::path& appdata);
// The start of this process in Unix seconds; the current time when unknown.
double _eigener_start_ts() noexcept;
bool _ist_gepackt() noexcept;

// Appends one note to absturz.log; file errors are swallowed.
void _absturz_log_zeile(const fs::path& appdata, const nlohmann::ordered_json& daten) noexcept;
// The note and one console line "[absturz] <code> <modul>".
void _absturz_protokollieren(const fs::path& appdata, const nlohmann::ordered_json& ergebnis) noexcept;

// Asks for a restart after a crash with `befehlszeile`; true when accepted.
bool neustart_registrieren(std::string_view befehlszeile = NACH_ABSTURZ_FLAG) noexcept;

// Whether the argument vector carries the restart flag (trimmed, any case).
bool nach_absturz_flag(const std::vector<std::string>& argv) noexcept;

// Whether a journal entry with these stations never reached an end state.
bool eintrag_offen(const std::vector<std::string>& stationen) noexcept;

// --- event log ----------------------------------------------------------------

// One logged event: its text fields by key; hang records also carry the
// event time.
struct Eintrag {
  std::map<std::string, std::string> felder;
  std::optional<double> zeit_ts;

  // The field's text, empty when absent.
  std::string feld(const std::string& key) const;
  bool hat(const std::string& key) const { return felder.count(key) != 0; }
};

// How long each event-log child may run (tests shorten them).
struct Zeitgrenzen {
  std::chrono::milliseconds absturz{8000};
  std::chrono::milliseconds haenger{2000};
  std::chrono::milliseconds system{8000};
};
void set_zeitgrenzen(const Zeitgrenzen& grenzen);

// Raised by the fetches when their tool cannot run or runs out of time.
class AbfrageFehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::optional<Eintrag> ereignis_lesen(double seit_ts, const std::vector<std::string>& exe_namen) noexcept;
std::optional<Eintrag> _haenger_lesen(double seit_ts, const std::vector<std::string>& exe_namen) noexcept;
std::string _wevtutil_holen();
std::string _powershell_holen();
std::vector<Eintrag> _parse_eintraege(std::string_view text);
std::optional<double> _zeit_aus_text(std::string_view roh) noexcept;
std::optional<double> _zeit_von(const Eintrag& eintrag) noexcept;
bool _passt(const Eintrag& eintrag, double seit_ts, const std::vector<std::string>& exe_namen) noexcept;
// Hang events out of XML output (the decoding of the raw bytes included).
std::vector<Eintrag> _haenger_aus_xml(std::string_view roh);

// --- system events around an unclean end --------------------------------------

struct SpeicherSatz {
  double zeit = 0;
  double commit_limit_gb = 0;
  double commit_last_gb = 0;
  std::optional<double> auslastung;
  bool quorvel_unter_groessten = false;
  double quorvel_gb = 0;

  nlohmann::ordered_json als_json() const;
};

bool sitzungsende_nach(double start_ts) noexcept;
std::string system_ende_art(double von, double bis) noexcept;
std::string fremder_absturz(double von, double bis, const std::vector<std::string>& exe_namen) noexcept;
std::optional<SpeicherSatz> speicher_erschoepft(double von, double bis, std::optional<long long> pid) noexcept;
std::vector<std::pair<double, int>> _system_ereignisse() noexcept;
std::string _system_ereignis_holen();
std::string _speicher_ereignisse_holen();
// The pairs of a System-log text output.
std::vector<std::pair<double, int>> _system_paare(std::string_view text);
// The memory records of an event-2004 XML output, in log order.
std::vector<SpeicherSatz> _speicher_saetze(std::string_view xml, double von, double bis, std::optional<long long> pid);
long long _zahl(std::string_view text, std::string_view feld);

// --- run marker -----------------------------------------------------------------

void lauf_beginnen(const fs::path& appdata, std::string_view version = {}) noexcept;
void lauf_lebenszeichen(const fs::path& appdata, std::optional<double> jetzt = std::nullopt) noexcept;
void lauf_beenden(const fs::path& appdata, std::optional<long long> pid = std::nullopt) noexcept;
bool _prozess_lebt(long long pid, std::optional<std::uint64_t> erstellt = std::nullopt) noexcept;
std::optional<std::uint64_t> eigene_erstellzeit() noexcept;

// --- restart latch and crash dumps ----------------------------------------------

// False while a restart note younger than NEUSTART_RIEGEL_S stands in
// absturz.log; `jetzt` in Unix seconds, default now.
bool neustart_erlaubt(const fs::path& appdata, std::optional<double> jetzt = std::nullopt) noexcept;
void neustart_vermerken(const fs::path& appdata) noexcept;

// Windows Error Reporting keeps mini dumps of a crashed executable by the
// settings below this per-user key, one subkey per executable name.
inline constexpr std::string_view LOCALDUMPS_SCHLUESSEL =
    "Software\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps";
inline constexpr std::uint32_t DUMP_TYP_MINI = 1;
inline constexpr std::uint32_t DUMP_ANZAHL = 3;
// Writes DumpFolder, DumpType and DumpCount for `exe_name` in the packaged
// program outside test and measurement runs; every start writes them again.
// Never fails: a refused registry leaves the key as it is or partly written.
void localdumps_registrieren(std::string_view exe_name) noexcept;

// --- start report -----------------------------------------------------------------

inline constexpr double FENSTER_VOR_S = 120.0;
inline constexpr double FENSTER_NACH_S = 900.0;
inline constexpr double SPEICHER_VOR_S = 120.0;
inline constexpr double SPEICHER_NACH_S = 5.0;
inline constexpr std::string_view SPUR_ORDNER = "absturz_spur";

// The fast part on the interface thread: the previous run's marker when its
// process no longer lives, with the journal copied aside; null otherwise.
nlohmann::ordered_json bericht_vorbereiten(const fs::path& appdata) noexcept;

struct Berichtsoptionen {
  // None: the packaged program's names, else the running executable's.
  std::optional<std::vector<std::string>> exe_namen;
  bool nach_neustart = false;
  bool neustart_ausgesetzt = false;
  // What the fast part found; without `_marke` the marker is read here.
  std::optional<nlohmann::ordered_json> _marke;
  std::optional<fs::path> _spur;
  std::optional<double> _bis;
};

// The slow part, on a worker thread: the report record, or null.
nlohmann::ordered_json bericht_auswerten(const nlohmann::ordered_json& vorbereitung, Berichtsoptionen optionen = {}) noexcept;
// The whole decision in one call.
nlohmann::ordered_json bericht_beim_start(const fs::path& appdata, const Berichtsoptionen& optionen = {}) noexcept;
nlohmann::ordered_json _journal_einfrieren(const fs::path& appdata, std::optional<double> passiert_at,
                                           double start_ts) noexcept;
// absturz_ausstehend.json: the record with the account mark added.
void _ausstehend_schreiben(const fs::path& appdata, const nlohmann::ordered_json& ergebnis) noexcept;
// The mark of the signed-in account for the pending report, read anew on
// each call; empty text without one. Until set, nobody is signed in.
void set_konto_marke(std::function<std::string()> quelle);

}  // namespace quorvel::absturz
