#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The pure decisions of ducking other programs' playback while the user
// dictates: which mode holds, which sessions and players are touched, which
// endpoint the user really hears through, how quiet and in which steps, and
// what the crash journal holds. No device, no log line: everything here runs
// without sound hardware.
namespace quorvel::ton_regeln {

inline constexpr std::string_view MODUS_AUS = "aus";
inline constexpr std::string_view MODUS_PAUSE = "pause";
inline constexpr std::string_view MODUS_LEISER = "leiser";
inline constexpr std::string_view MODUS_STUMM = "stumm";
inline constexpr std::string_view MODUS_GERAET = "geraet";
inline constexpr std::array<std::string_view, 5> MODI{MODUS_AUS, MODUS_PAUSE, MODUS_LEISER, MODUS_STUMM, MODUS_GERAET};
inline constexpr std::array<std::string_view, 3> MODI_MIT_JOURNAL{MODUS_LEISER, MODUS_STUMM, MODUS_GERAET};
inline constexpr std::array<std::string_view, 2> MODI_MIT_MEDIEN{MODUS_PAUSE, MODUS_LEISER};

inline constexpr int STANDARD_ABSENKUNG = 20;
inline constexpr int RAMPE_RUNTER_MS = 90;
inline constexpr int RAMPE_HOCH_MS = 300;
inline constexpr int RAMPE_TAKT_MS = 20;
inline constexpr int HALTEN_MS = 350;

inline constexpr int ZUSTAND_INAKTIV = 0;
inline constexpr int ZUSTAND_AKTIV = 1;
inline constexpr int ZUSTAND_ABGELAUFEN = 2;

inline constexpr std::string_view ENUMERATOR_VIRTUELL = "root";

inline constexpr std::array<std::string_view, 10> NIE_ANFASSEN{
    "potato.exe",          "audiodg.exe",  "voicemeeter.exe",          "voicemeeter8.exe", "voicemeeter8x64.exe",
    "vbanchatservice.exe", "svchost.exe", "vbcable_controlpanel.exe", "voicemeeterpro.exe", "banana.exe"};
inline constexpr std::array<std::string_view, 6> MISCHER{"potato.exe",          "voicemeeter.exe",    "voicemeeter8.exe",
                                                         "voicemeeter8x64.exe", "voicemeeterpro.exe", "banana.exe"};

inline constexpr int JOURNAL_FASSUNG = 1;

// A mode name from any value; whatever is no mode becomes "aus", so an
// unknown mode never touches anything.
std::string modus_gueltig(const nlohmann::ordered_json& wert);
std::string modus_gueltig(std::string_view wert);
bool greift_ein(std::string_view modus);
bool braucht_medien(std::string_view modus, bool rest_leiser = false);
bool braucht_journal(std::string_view modus, bool rest_leiser = false);

// The comparison key of a program: its file name, lower case, extension kept.
std::string _stamm(std::string_view pfad);
std::string _ohne_endung(std::string_view name);
bool passt_zu_medienquelle(std::string_view quelle, std::string_view exe);

// A playback session's plain form; a state that was not read is no state.
struct SitzungsDaten {
  long long pid = 0;
  std::string exe;
  std::optional<int> zustand;
};

bool sitzung_anfassen(const SitzungsDaten& sitzung, std::string_view modus,
                      const std::vector<std::string>& ausnahmen = {}, const std::vector<long long>& eigene_pids = {},
                      const std::vector<std::string>& medienquellen = {}, bool rest_leiser = false);

struct MedienDaten {
  std::optional<int> status_nr;
  bool pause = false;
};
bool medien_pausieren(const MedienDaten& medien);

// None stands for a previous level that is absent or no number.
double ziel_lautstaerke(std::optional<double> alt, double prozent);
std::vector<double> rampe(std::optional<double> von, std::optional<double> nach, long long dauer_ms,
                          long long takt_ms = RAMPE_TAKT_MS);

struct EndpunktZeile {
  std::string id;
  std::string name;
  std::string enumerator;
  std::vector<std::string> exes;
};
// The endpoint a known mixer plays on, else the default one; none when
// neither is there.
std::optional<EndpunktZeile> waehle_ohren_endpunkt(const std::vector<EndpunktZeile>& endpunkte,
                                                   std::string_view standard_id = {});
bool ist_virtuell(std::string_view enumerator);

// Who lowered last, and whether a restore still belongs to the newest
// dictation. Advanced on the calling thread, read on the ducking thread.
class Wache {
 public:
  std::pair<long long, bool> absenken();
  bool darf_zurueck(long long g) const;
  bool zurueck(long long g);
  long long gen() const { return gen_.load(); }

 private:
  mutable std::mutex mutex_;
  std::atomic<long long> gen_{0};
  bool abgesenkt_ = false;
};

// The crash journal from plain values: sessions as maps with "pid", "exe",
// "alt", "mute", the device as a map with "id", "alt", "mute" (null or empty:
// none). Raises nlohmann::json::exception where a value cannot be converted.
nlohmann::ordered_json baue_journal(const nlohmann::ordered_json& pid, const nlohmann::ordered_json& startzeit, std::string_view modus,
                                    const nlohmann::ordered_json& sitzungen = nlohmann::ordered_json::array(),
                                    const nlohmann::ordered_json& geraet = nullptr, double zeit = 0.0);
bool journal_brauchbar(const nlohmann::ordered_json& daten);

}  // namespace quorvel::ton_regeln
