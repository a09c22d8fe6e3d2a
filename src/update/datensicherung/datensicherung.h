#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/einstellungen.h"

// Backups of what a user cannot make again, move packages for another PC,
// and the merge that plays a package back without losing anything.
//
// A package is logical: every file that may travel is read through the
// store that protects it, and its content goes into one record whose
// checksum covers the contents. The record is sealed either for this user
// (a local backup) or under a password (a move package). Playing it back
// merges each file with its current state; it never replaces blindly and
// never revives what the user deleted since.
namespace quorvel::datensicherung {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using Ordner = std::optional<fs::path>;

// Every failure carries one finished German sentence for the user.
class SicherungsFehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class NichtMoeglich : public SicherungsFehler {
 public:
  using SicherungsFehler::SicherungsFehler;
};
class PasswortZuLeicht : public NichtMoeglich {
 public:
  using NichtMoeglich::NichtMoeglich;
};
class PasswortFalsch : public SicherungsFehler {
 public:
  using SicherungsFehler::SicherungsFehler;
};
class PaketBeschaedigt : public SicherungsFehler {
 public:
  using SicherungsFehler::SicherungsFehler;
};

inline constexpr const char* FORMAT = "quorvel-sicherung";
inline constexpr int PAKET_VERSION = 1;
inline constexpr std::string_view MAGIC_LOKAL = "QVS1";
inline constexpr std::string_view MAGIC_UMZUG = "QVU1";
inline constexpr const char* ENDUNG = ".qvs";
inline constexpr const char* UMZUG_ENDUNG = ".qvu";
inline constexpr const char* ORDNER_INTERN = "Sicherungen";
inline constexpr const char* ORDNER_DOKUMENTE = "Quorvel Sicherung";
inline constexpr const char* ORDNER_UMZUG = "Quorvel Umzug";
inline constexpr const char* LOKAL_PRAEFIX = "lokal/";
inline constexpr const char* AUSSTEHEND_MARKE = "wiederherstellung-ausstehend.json";
inline constexpr const char* STAND_DATEI = "app-version.json";
inline constexpr int SCRYPT_EXP = 17;
inline constexpr int SCRYPT_EXP_MIN = 14;
inline constexpr int SCRYPT_EXP_MAX = 20;
inline constexpr std::size_t PASSWORT_MIN = 8;
inline constexpr double MIN_ABSTAND_S = 72000;

// Settings of this device or of a consent: they never travel in a package.
inline constexpr std::string_view GERAETE_SCHLUESSEL[] = {
    "account_enabled",       "deinstall_daten",   "history_sync_enabled", "input_device",
    "leaderboard_optin",     "sicherung_aktiv",   "sicherung_fehler",     "sicherung_hash",
    "sicherung_letzte_zeit", "sicherung_ordner",  "telemetrie_optin",     "ton_ausnahmen",
    "update_skipped",        "update_still_neustart",
    // What this installation saw at its last start: an older value brought
    // back would make the next start take it for a new installation.
    "letzte_version",        "mikro_stand",       "setup_grund",          "update_fertig_auf",
    "update_von_app"};
// Families of device keys: the kill switch's watermarks and reach times
// record what this machine last heard from the server; an older value
// brought back would lower the watermark or shatter the offline deadline.
inline constexpr std::string_view GERAETE_PRAEFIXE[] = {"ks_"};

// How many packages of a kind stay in their folder after a new one.
int behalten(std::string_view art);

// ---- Catalogue ----------------------------------------------------------

// One file that may travel: its name in the package and its place here.
struct Eintrag {
  std::string rel;
  fs::path pfad;
  std::string key;
  bool verschluesselt = false;
  std::string form;   // "json", "zeilen", "text", "roh"
  std::string merge;  // "einstellung", "zahl", "vereinigung", "vorlagen", "fehlt"
  bool operator==(const Eintrag&) const = default;
};

// The data folder: `appdata`, else the program's own.
fs::path datenordner(const Ordner& appdata = {});
// The install folder of the local user data: `lad`; none when only a data
// folder of its own is given; else the real one (none on any error).
Ordner lokalordner(const Ordner& appdata = {}, const Ordner& lad = {});
// The only way from a package name to a path here; none for every name the
// catalogue does not know, including any that could climb out.
std::optional<Eintrag> eintrag_fuer(std::string_view rel, const Ordner& appdata = {}, const Ordner& lad = {});
// Every existing file a package takes, sorted by package name.
std::vector<Eintrag> bestand(const Ordner& appdata = {}, const Ordner& lad = {}, bool umzug = false);
// The local places a package of this kind leaves out, with the reason.
Json nicht_dabei(bool umzug = false);
// The logical content of one entry and "", or null and why it is left out.
// Never raises.
std::pair<Json, std::string> lesen(const Eintrag& e);
// The canonical JSON text the checksum rests on.
std::string kanonisch(const Json& wert);
// Whether `key` of the settings file belongs to this device alone.
bool ist_geraete_schluessel(std::string_view key);
// `inhalt` without the device keys when `rel` is the settings file.
Json ohne_geraet(std::string_view rel, const Json& inhalt);

// ---- Merge --------------------------------------------------------------

Json zusammenfuehren(std::string_view art, const Json& aktuell, const Json& gesichert);
std::string identitaet(const Json& x);
std::string vorlagen_id(const Json& v);
std::set<std::string> papierkorb_identitaeten(const Eintrag& e, const Ordner& appdata = {});
// Texts or null; the union of their non-blank lines.
std::string text_vereinigen(const Json& aktuell, const Json& gesichert);
Json zeilen_vereinigen(const Json& aktuell, const Json& gesichert);
Json vorlagen_vereinigen(const Json& aktuell, const Json& gesichert);
Json& einstellung_version(Json& neu, const Json& gesichert);
bool ziziru_geloescht(const Eintrag& e);
void ziziru_uebersicht_beiseite(const std::set<fs::path>& ordner);

// ---- Package ------------------------------------------------------------

bool passwort_zu_leicht(std::string_view passwort);
// Length first, then too easy; raises NichtMoeglich or PasswortZuLeicht.
void passwort_pruefen(std::string_view passwort);
Json paket_bauen(const std::string& app_version = {}, const Ordner& appdata = {}, const Ordner& lad = {},
                 bool umzug = false);
std::string inhalts_hash(const Json& paket);
std::string verpacken_lokal(const Json& paket);
std::string verpacken_umzug(const Json& paket, std::string_view passwort);
// The same with another cost exponent, for tests that need many packages.
std::string verpacken_umzug_mit(const Json& paket, std::string_view passwort, int exponent);
Json auspacken(std::string_view daten, std::string_view passwort = {});

// Bounds on what an opened package may make us allocate. Every file that
// travels is small (settings, figures, history, dictionary, templates), so a
// real record stays far below them; deflate never makes data larger by more
// than a few bytes per block, so a package file can exceed its inflated
// record only by that and its envelope.
struct Grenzen {
  std::uint64_t datei = (std::uint64_t{257} << 20);    // bytes read from a package file
  std::uint64_t entpackt = (std::uint64_t{256} << 20);  // bytes a record may inflate to
};
Grenzen grenzen();
void set_grenzen_fuer_tests(const Grenzen& g);

// Reads a package file within the bound; raises NichtMoeglich with the
// reading sentence.
std::string datei_lesen(const fs::path& quelle);

// ---- Backup store -------------------------------------------------------

std::string stempel();
std::string zeit_schluessel(const fs::path& p);
std::string freier_name(const fs::path& ordner, const std::string& name);
std::vector<fs::path> eigene(const fs::path& ordner, std::string_view art);
void aufraeumen(const fs::path& ordner, std::string_view art, int behalten, const fs::path& ausser);
// Writes all or nothing (raises std::system_error); with `neu`, never over
// an existing file (the error is file_exists).
void atomar(const fs::path& pfad, std::string_view daten, bool neu = false);

struct Anlage {
  Ordner ordner = {};
  std::string app_version = {};
  Ordner appdata = {};
  std::string name = {};
  std::optional<Json> paket = {};
  Ordner lad = {};
};
// One local backup of kind `art`; none when there is nothing to back up.
std::optional<fs::path> sicherung_anlegen(std::string_view art, const Anlage& a = {});

// ---- Applying and restoring ---------------------------------------------

Json anwenden(const Json& paket, const Ordner& appdata = {}, const std::string& app_version = {},
              bool vorher_sichern = true, const Ordner& lad = {});
void schreibe_eintrag(const Eintrag& e, const Json& inhalt);
bool original_gesichert(const Eintrag& e, const std::string& grund, const Ordner& appdata);

fs::path umzug_exportieren(const fs::path& ziel, std::string_view passwort, const std::string& app_version = {},
                           const Ordner& appdata = {}, const Ordner& lad = {});
Json umzug_vormerken(const fs::path& quelle, std::string_view passwort, const Ordner& appdata = {},
                     bool nach_import_papierkorb = false);
fs::path wiederherstellen_vormerken(const fs::path& datei, const Ordner& appdata = {});
fs::path vormerken(const Json& paket, const Ordner& appdata = {});
// Null when nothing was pending or applying failed.
Json ausstehendes_anwenden(const Ordner& appdata = {}, const std::string& app_version = {}, const Ordner& lad = {});

// ---- Listing, pre-update and periodic backups ---------------------------

std::vector<fs::path> sicherungen_listen(std::string_view art, const Ordner& ordner = {},
                                         const Ordner& appdata = {});
std::string stand_lesen(const Ordner& appdata = {});
void stand_schreiben(const Ordner& appdata, const std::string& version);
std::string sicher(std::string_view text);
Ordner vor_update_sichern(const std::string& app_version, const Ordner& appdata = {}, const Ordner& lad = {});
fs::path dokumente_ordner();
std::optional<fs::path> regelmaessig_sichern(config::Einstellungen& cfg, std::optional<double> jetzt = {},
                                             const Ordner& ordner = {}, const Ordner& appdata = {},
                                             const std::string& app_version = {},
                                             double min_abstand_s = MIN_ABSTAND_S, const Ordner& lad = {});

}  // namespace quorvel::datensicherung
