#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The voice-notes settings: the record with its 33 stored fields in the
// order of the settings file, the runtime-only fields, the value checks of
// every field read from a mapping, the JSON form, the clamping into valid
// ranges, and the settings file in the work folder (loading, saving, the
// repair of a broken file and the one-time takeover from the older notes
// app, whose wake model moves once into the program's own model folder).
namespace quorvel::sprachnotizen::einstellungen {

inline constexpr std::string_view DATEI = "einstellungen.json";
inline constexpr std::string_view UMZUG = "weckmodell_uebernehmen";
inline constexpr std::string_view ALTE_APP_UMGEBUNG = "QUORVEL_NOTIZEN_DATEN";
inline constexpr std::uint64_t UMZUG_RESERVE = 268435456;
inline constexpr double STILLE_STANDARD_S = 5.0;
inline constexpr double STILLE_ALT_STANDARD_S = 3.0;
inline constexpr std::string_view BESTE_ZWEI = "BesteZwei";
inline constexpr std::string_view BESTES = "Bestes";
inline constexpr std::string_view FEST = "Fest";
inline constexpr std::string_view LOKAL = "Lokal";
inline constexpr std::string_view GROQ = "Groq";
inline constexpr long long ZOOM_MIN = 70;
inline constexpr long long ZOOM_MAX = 200;
// Seconds the main recogniser may stay unused before it rests.
inline constexpr double RUHE_NACH_S = 300.0;
inline constexpr long long FARBEN = 8;
inline constexpr long long MIKROFONE_HOECHSTENS = 6;

// Settings that cannot be used: no JSON, a value of the wrong kind, a failed save.
class EinstellungsFehler : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A window's place in physical pixels.
struct FensterLage {
  long long x = 0;
  long long y = 0;
  long long breite = 0;
  long long hoehe = 0;
  bool maximiert = false;
  bool operator==(const FensterLage&) const = default;
};

// The keys of a read mapping that name no stored field, in their order, each
// value kept as its JSON text (so the record stays a light, plain value).
using Fremd = std::vector<std::pair<std::string, std::string>>;

struct Einstellungen {
  bool weckwort_an = true;
  double stille_ende_s = STILLE_STANDARD_S;
  long long hoechstdauer_s = 300;
  std::string mikrofon_modus = std::string(BESTE_ZWEI);
  std::optional<std::string> mikrofon_fest;
  long long mikrofone_max = 4;
  std::optional<std::string> ton_ausgabe;
  double ton_lautstaerke = 0.6;
  std::string sprache = "de";
  std::string erkennung = std::string(LOKAL);
  std::optional<std::string> engine_ordner;
  std::optional<std::string> modell_haupt;
  std::optional<std::string> modell_weckwort;
  std::string titel_ki = std::string(LOKAL);
  std::string titel_adresse = "http://127.0.0.1:11434/v1";
  std::string titel_modell = "qwen2.5:3b-instruct";
  std::string groq_erkennung_modell = "whisper-large-v3-turbo";
  std::string groq_titel_modell = "llama-3.1-8b-instant";
  std::optional<std::string> ordner;  // none: the default notes folder
  bool immer_vorne = false;
  bool prio_drei_hoechste = false;  // three counts as the most important
  std::vector<long long> prio_farben{0, 1, 2};
  long long zoom_prozent = 100;
  bool modell_immer_geladen = false;
  bool bewegung_an = true;
  std::optional<std::string> mikrofon_zuletzt;  // the microphone that last heard the wake phrase
  bool hintergrund = true;
  bool autostart = false;
  std::optional<FensterLage> lage_haupt;
  std::optional<FensterLage> lage_popout;
  bool willkommen_gesehen = false;
  bool hintergrund_hinweis_gesehen = false;
  bool stille_ende_gewaehlt = false;
  // Run-time only, never saved.
  std::optional<std::string> mikrofon;  // the dictation's microphone
  std::string quorvel_cfg;              // the main program's engine and model, as JSON text; empty: none
  double ruhe_nach_s = RUHE_NACH_S;
  bool ordner_beobachten = true;
  Fremd fremd;

  // The earlier name of prio_drei_hoechste.
  bool drei_hoechste() const { return prio_drei_hoechste; }
  void drei_hoechste(bool ja) { prio_drei_hoechste = ja; }
  bool groq_erkennung() const { return erkennung == GROQ; }
  long long zoom() const;
  double lautstaerke() const;

  // The JSON text of a foreign key, none when absent; setting replaces in
  // place or appends.
  std::optional<std::string> fremd_wert(std::string_view key) const;
  void fremd_setzen(std::string_view key, std::string json_wert);
  void fremd_entfernen(std::string_view key);
};

// The truth value of any JSON value (false for null, 0, "", [] and {}).
void drei_hoechste_setzen(Einstellungen& e, const nlohmann::ordered_json& ja);

FensterLage lage_aus_dict(const nlohmann::ordered_json& d, std::string_view name);
nlohmann::ordered_json lage_als_dict(const FensterLage& l);

// The record of a JSON object, every present stored field checked in field
// order; the first refused one decides the error.
Einstellungen aus_dict(const nlohmann::ordered_json& d);
// The text parsed (integers and fractions apart, NaN and Infinity allowed), then aus_dict.
Einstellungen aus_json(std::string_view text);
nlohmann::ordered_json als_dict(const Einstellungen& e);
// Two-space indented, non-ASCII kept, no final line break.
std::string als_json(const Einstellungen& e);
// Users who never chose a silence get the new default.
void stille_standard_nachziehen(Einstellungen& e, const nlohmann::ordered_json& roh);
// Every value into its range; not finite numbers and empty required texts
// take the base's value (the defaults without one).
Einstellungen klemmen(const Einstellungen& neu, const std::optional<Einstellungen>& basis = std::nullopt);

// Which parts a settings change touches; nothing else rebuilds anything.
struct Neuaufbau {
  bool lauscher = false;
  bool weck = false;
  bool haupt = false;
  bool titel = false;
  bool nichts() const { return !lauscher && !weck && !haupt && !titel; }
  bool operator==(const Neuaufbau&) const = default;
};
Neuaufbau neuaufbau(const Einstellungen& alt, const Einstellungen& neu);

// The record's notes folder: `ordner` trimmed, else "Quorvel Notizen" in the
// profile's "Documents" (USERPROFILE, else the home folder).
std::filesystem::path notizordner(const Einstellungen& e);

// "Sprachnotizen" in the program's app data folder; creates nothing.
std::filesystem::path standard_daten();

// The older notes app's settings file, none when no place is known.
std::optional<std::filesystem::path> alte_app_datei();

// The program's own model folder; creates nothing.
std::filesystem::path quorvel_modellordner();

struct Geladen {
  Einstellungen einstellungen;
  std::optional<std::string> hinweis;
  bool uebernommen = false;
  bool neu = false;
};

struct LadenOptionen {
  // Not given: alte_app_datei(); given as none: no takeover.
  std::optional<std::optional<std::filesystem::path>> alte_datei;
  std::optional<std::string> vorgabe_sprache;
  std::optional<std::filesystem::path> modellordner;
};

// Loads the settings of the work folder (standard_daten when none); problems
// of the files become results, never errors.
Geladen laden(const std::optional<std::filesystem::path>& daten = std::nullopt, const LadenOptionen& optionen = {});
// Replaces the settings file whole; "Einstellungen speichern: …" on failure.
void speichern(const Einstellungen& e, const std::optional<std::filesystem::path>& daten = std::nullopt);
std::pair<nlohmann::ordered_json, std::optional<std::string>> laden_dict(
    const std::optional<std::filesystem::path>& daten = std::nullopt, const LadenOptionen& optionen = {});
void speichern_dict(const std::optional<std::filesystem::path>& daten, const nlohmann::ordered_json& d);
Einstellungen aus_dict_fuer_dienst(const nlohmann::ordered_json& d, std::optional<std::string> mikrofon = std::nullopt,
                                   std::string quorvel_cfg = {}, bool ordner_beobachten = true);

// The first of "<stamm>-<n>.<endung>" (n = 1..9999) under which nothing
// stands, else "<stamm>.<endung>".
std::filesystem::path freier_name(const std::filesystem::path& ordner, std::string_view stamm,
                                  std::string_view endung);

// The takeover from the older app keeps no path into foreign folders.
bool liegt_in(const std::filesystem::path& pfad, const std::filesystem::path& ordner);
Einstellungen& uebernahme_bereinigen(Einstellungen& e, const std::filesystem::path& modellordner);

// Copies the wake model once into the model folder, verified; its place
// there, none when the source is no file. Raises std::system_error.
std::optional<std::filesystem::path> weckmodell_umziehen(const std::filesystem::path& quelle,
                                                         const std::filesystem::path& modellordner);
// The mapping with the moved file as wake model and without the marker.
nlohmann::ordered_json umzug_eintragen(const nlohmann::ordered_json& d,
                                       const std::optional<std::filesystem::path>& neu);

// SHA-256 in lower-case hex, read in 4 MiB pieces. Raises std::system_error.
std::string sha256_datei(const std::filesystem::path& pfad);
// ENOSPC unless `noetig` plus the reserve fit on the folder's volume.
void platz_vorab(const std::filesystem::path& ordner, std::uint64_t noetig);

// Test seam: the free bytes of the volume that holds a folder, none when
// they cannot be measured; empty restores the system's answer.
using FreierPlatz = std::function<std::optional<std::uint64_t>(const std::filesystem::path&)>;
void setze_freier_platz(FreierPlatz f);

}  // namespace quorvel::sprachnotizen::einstellungen
