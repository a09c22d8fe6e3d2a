#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

#include "core/einstellungen.h"
#include "models/optimizer.h"

// The performance governor's judgement of live recognition while the user
// speaks: whether this machine may compute pieces during a recording, how
// long those pieces are, and when a stuttering recording stops it.
namespace quorvel::perf_governor {

inline constexpr int MIN_MESSUNGEN = 3;
// Live pre-recognition is on unless the user or the program switched it off.
inline constexpr bool MITLAUF_STANDARD = true;
inline constexpr int MITLAUF_STOERUNGEN_MAX = 2;
inline constexpr int MITLAUF_STOERUNGEN_DECKEL = MITLAUF_STOERUNGEN_MAX + 1;

// Above this window time (the bound of class D) the smaller model helps,
// not live recognition.
inline constexpr double MITLAUF_GRENZE_S = optimizer::mitlauf_grenze();
inline constexpr int MITLAUF_OVERFLOWS_MAX = 1;
inline constexpr double MITLAUF_MESSFENSTER_S = 20.0;
inline constexpr double MITLAUF_AUSSETZER_JE_MIN = 4.0;

struct MitlaufUrteil {
  bool an = false;
  std::string grund;
};

// `t_fenster`: compute seconds per 30-s window, 0 or less when never
// measured. Without `aufnahme_s` the recording length is not judged.
MitlaufUrteil mitlauf_gate(double t_fenster, std::optional<double> aufnahme_s, bool gewuenscht);

struct MitlaufSchwellen {
  double min_aufnahme_s;
  double min_chunk_s;
  double ziel_chunk_s;
};
MitlaufSchwellen mitlauf_schwellen(double t_fenster);

// Recording seconds before pieces may start and the piece lengths: short
// pieces from the first second on a machine of class A or B, the streaming
// module's own lengths (23 and 25 s) otherwise.
inline constexpr double MITLAUF_MIN_AUFNAHME_S = 45.0;
inline constexpr double MITLAUF_SCHNELL_MIN_AUFNAHME_S = 0.0;
inline constexpr double MITLAUF_SCHNELL_MIN_CHUNK_S = 3.0;
inline constexpr double MITLAUF_SCHNELL_ZIEL_CHUNK_S = 5.0;
inline constexpr double _MITLAUF_MIN_CHUNK_S = 23.0;
inline constexpr double _MITLAUF_ZIEL_CHUNK_S = 25.0;
// One sound disturbance falls away per full fourteen days since the last.
inline constexpr double MITLAUF_HEILUNG_S = 1209600.0;
inline constexpr const char* MITLAUF_GRUND_TON = "ton";
inline constexpr const char* MITLAUF_GRUND_LANGSAM = "langsam";

// The reason key when the recording stalled over `sekunden`, else none.
std::optional<std::string> aufnahme_gestoert(std::int64_t aussetzer, std::int64_t overflows, double sekunden);
// The stop of live recognition: the same rule over what was added since
// its first piece.
inline std::optional<std::string> mitlauf_abbruch(std::int64_t aussetzer, std::int64_t overflows, double sekunden) {
  return aufnahme_gestoert(aussetzer, overflows, sekunden);
}

// ---- Sound disturbances while live recognition ran, healing with time.
// `current` is the tuning state (or any map with the live-recognition
// entries); `now` the wall clock in seconds since the epoch.
// A microphone name that can be compared: not empty and not a bare device
// number of older versions.
bool geraet_vergleichbar(const nlohmann::ordered_json& name);
// The disturbances that still count: at most the cap, none without a date,
// with another comparable microphone or with a stamp from the future, one
// less per full healing period.
int stoerungen_effektiv(const nlohmann::ordered_json& current, double now);
// Seconds until the count is below `MITLAUF_STOERUNGEN_MAX` again, counted
// down to the next expiry; and the same in whole days, rounded up.
double heilung_rest_s(const nlohmann::ordered_json& current, double now);
int heilung_tage(const nlohmann::ordered_json& current, double now);
// What a control writes when the user switches live recognition himself:
// switching on also takes back the automation's finding.
nlohmann::ordered_json mitlauf_nutzerwunsch(bool an);

// Readers of stored values: a finite number (numbers, yes/no, numeric
// text), else `vorgabe`; the same truncated toward zero; a stamp's age, none
// for one more than `UHR_TOLERANZ_S` in the future.
double _zahl(const nlohmann::ordered_json& wert, double vorgabe = 0.0);
long long _ganz(const nlohmann::ordered_json& wert, long long vorgabe = 0);
std::optional<double> _alter(const nlohmann::ordered_json& ts, const nlohmann::ordered_json& now);
// Yes or no: a word that is neither a known yes nor a known no, like a
// missing value, gives `vorgabe`; a number is yes when it is not zero
// (NaN and infinity are no).
bool _ja_nein(const nlohmann::ordered_json& wert, bool vorgabe);
// A throttling reason ("ton", "langsam"), compared trimmed and in lower
// case; anything else is the empty text.
std::string _grund(const nlohmann::ordered_json& wert);

// ---- The performance level after each dictation. A telemetry snapshot is
// the tracker's record (`n_samples`, `n_verlauf`, `verlauf`, `slow_streak`,
// `fast_streak`, `t_fenster_median`, `t_fenster_p90`, `rtf_altstand`, `rtf`).
inline constexpr int SLOW_STREAK = 3;
inline constexpr int FAST_STREAK = 5;
inline constexpr int BRIMO_VORSCHLAG_STREAK = SLOW_STREAK;
inline constexpr double COOLDOWN_S = 600.0;
// Above class D's bound a window time is lag.
inline constexpr double T_ZAEH = optimizer::GRENZE_D;
// A stamp this far in the future still counts as just now; beyond it the
// clock cannot be trusted and the stamp holds nothing back.
inline constexpr double UHR_TOLERANZ_S = 300.0;

using Json = nlohmann::ordered_json;

// How many real values stand behind the snapshot's median.
int messungen_aus(const Json& schnappschuss);
// Seconds per window: the median when it rests on at least `mindest`
// values, else (with `bruecke`) the old real-time factor times 30 when the
// lifetime count reaches `mindest`; 0.0.
double t_fenster_aus(const Json& schnappschuss, int mindest = 0, bool bruecke = true);
// Both positive and the larger above `faktor` times the smaller.
bool kreuzprobe(double betrieb, double setup, double faktor = 2.0);
// The tuning state the settings hold; unreadable values are the defaults.
Json current_patch(const config::Quelle& cfg, const std::string& geraet);
// Whether persistent lag of the processor engine on large-v3-turbo
// suggests the Parakeet recogniser for a language it knows.
bool brimo_vorschlag(const Json& patch, const std::string& language, int slow_streak);

struct Decision {
  std::string direction = "none";  // "none", "down", "up"
  Json new_patch;                  // only the entries the change sets; null for none
  std::string reason;
};
// The one lever is the live preview: down takes it after `SLOW_STREAK`
// dictations above `T_ZAEH`, up gives it back after `FAST_STREAK` relaxed
// ones when even half the p90 stays within `PREVIEW_MAX_S`. Model size and
// beam width are the user's and never move. Nothing is decided within
// `COOLDOWN_S` after the last change or without a measurement.
Decision decide(const Json& patch, const Json& schnappschuss, double last_change_ts, double now);

}  // namespace quorvel::perf_governor
