#pragma once

#include <array>
#include <exception>
#include <optional>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

// The choice and display rules of the session bridge that need no Qt: the
// stored values and how they read back, the level meters, the folder key,
// the rough duration, the error keys of a failed job and the small
// recognition files. Includes core and the JSON library only.
namespace quorvel::ui_qml::sitzung_steuerung {

inline constexpr int RETTUNG_NACH_START_MS = 6000;
inline constexpr int RETTUNG_NOCHMAL_MS = 60000;
inline constexpr int TAKT_MS = 100;
inline constexpr std::array<const char*, 3> QUELLEN{"mikro", "pc", "beides"};
inline constexpr const char* K_QUELLE = "sitzung_quelle";
inline constexpr const char* K_ORT = "sitzung_speicherort";
inline constexpr const char* K_HINWEIS = "sitzung_hinweis_gesehen";
inline constexpr const char* K_GAB_ES = "sitzung_gab_es";
inline constexpr const char* K_MIKRO = "sitzung_mikrofon";
inline constexpr const char* K_AUSGABE = "sitzung_ausgabe";
inline constexpr const char* K_BILD = "sitzung_bild";
inline constexpr const char* K_BILD_LAGE = "sitzung_bild_lage";
inline constexpr const char* K_QUALITAET = "sitzung_qualitaet";
inline constexpr const char* K_BILDRATE = "sitzung_bildrate";
inline constexpr const char* K_BILDHOEHE = "sitzung_bildhoehe";
inline constexpr const char* K_REITER = "sitzung_reiter";
inline constexpr std::array<const char*, 5> REITER{"aufnehmen", "aufnahmen", "text", "zusammenfassung",
                                                   "einstellungen"};
inline constexpr std::array<const char*, 2> QUALITAETEN{"beste", "kompakt"};
inline constexpr std::array<int, 2> BILDRATEN{15, 30};
inline constexpr std::array<int, 2> BILDHOEHEN{0, 1080};
inline constexpr const char* ERK_ORDNER = "erkennung";
inline constexpr const char* ERK_PLAN = "plan.json";
inline constexpr const char* ERK_ERGEBNIS = "ergebnis.json";
inline constexpr std::array<const char*, 3> ERK_AKTIV{"bereitet", "laeuft", "pause"};
inline constexpr double ERK_TAKT_S = 0.1;
inline constexpr double ERK_WARTE_S = 120.0;
inline constexpr double GERAETE_FRIST_S = 2.0;

// No owner key for a new recording: nobody could read it back later.
class KontoFehlt : public std::system_error {
 public:
  KontoFehlt() : std::system_error(std::make_error_code(std::errc::permission_denied), "konto") {}
};

// The one truthiness of stored values: null, false, 0, "" and empty
// containers are false.
bool wahr(const nlohmann::ordered_json& wert) noexcept;
// A stored value as text: a string as it is, null as "", anything else in
// its JSON form.
std::string als_text(const nlohmann::ordered_json& wert);

// Stored values as the bridge reads them: an unlisted value gives the
// table's fallback.
std::string quelle_aus(const nlohmann::ordered_json& gespeichert);
std::string qualitaet_aus(const nlohmann::ordered_json& gespeichert);
int bildrate_aus(const nlohmann::ordered_json& gespeichert);
int bildhoehe_aus(const nlohmann::ordered_json& gespeichert);
std::string reiter_aus(const nlohmann::ordered_json& gespeichert);
bool gelistet_quelle(const std::string& wert);
bool gelistet_qualitaet(const std::string& wert);

// The quality a recording began with (its header), else `aktuell`.
std::string qualitaet_von(const nlohmann::ordered_json& angaben, const std::string& aktuell);

// One meter step: the square root of the block's peak, capped at 1.0, never
// below 0.75 of the last shown value; below 0.005 it shows 0.
double pegel_schritt(double roh, double vorher) noexcept;
// Whether a meter moved far enough to be announced.
bool pegel_bewegt(double neu, double alt) noexcept;

// The comparable key of a folder: absolute, normalised and case folded, as
// Windows compares paths.
std::string ordner_schluessel(const std::filesystem::path& ordner);

// A duration as roughly as a person says it: ("unter", 0), ("min1", 1),
// ("min", n) or ("std", n). Unknown (not finite, not a number) counts as 0.
std::pair<std::string, int> runde_zeit(double sekunden) noexcept;
std::pair<std::string, int> runde_zeit(const nlohmann::ordered_json& sekunden) noexcept;

// The translation key of a failed job: the typed error decides, never its
// message's wording.
std::string fehler_schluessel(const std::string& job, std::exception_ptr fehler);

// A rescue run's outcome: (count, last saved file); (0, "") when it does
// not read. A count of -1: recordings wait for an account that can read them.
struct RettungErgebnis {
  int anzahl = 0;
  std::string pfad;
};
RettungErgebnis rettung_lesen(const std::string& wert) noexcept;

// (text present, share of an interrupted run) from the small recognition
// files of a recording folder; the result file itself is not opened.
std::pair<bool, double> erk_auf_platte(const std::filesystem::path& ordner) noexcept;

// Save folders as Windows compares them: letter case, the kind of slash and
// a trailing separator do not matter.
bool gleicher_ort(const std::string& a, const std::string& b);
// A known base folder and how the window names it.
struct Basis {
  std::string pfad;
  std::string name;
};
// The save folder as a person says it: the first base it lies in, then the
// folders below it; else its last two names; all joined by " › ".
std::string ort_kurz(const std::string& ort, const std::vector<Basis>& basen);

// Megabytes one hour takes: the sound file, and with a video of `bitrate`
// bits per second the MP4 with its sound track.
long long mb_je_stunde(const std::string& qualitaet, std::optional<long long> bitrate, int aac_bytes_je_s);
// "520 MB", "1,8 GB", "1,8 Go", "1,8 ГБ" in the language `sprache`.
std::string groesse_text(long long mb, const std::string& sprache);

}  // namespace quorvel::ui_qml::sitzung_steuerung
