#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// The load display: where a dictation computes, the one reason that ranks
// first, and the source that turns the resource monitor's record and the
// configuration into the display's snapshot. Qt-free; reads the monitor.
namespace quorvel::monitor {
class ResourceMonitor;
}

namespace quorvel::auslastung {

using Json = nlohmann::ordered_json;

inline constexpr int TAKT_MS = 2000;
inline constexpr std::size_t VERLAUF_LAENGE = 15;
inline constexpr double GPU_BELEGT_AB = 50.0;
inline constexpr double ZAEH_AB_S = 30.0;
inline constexpr int LANG_AB_FENSTER = 8;
inline constexpr double FENSTER_S = 30.0;
// The engine builds that compute on the graphics card.
inline constexpr std::array<std::string_view, 2> GPU_BAUARTEN{"cuda", "vulkan"};
inline constexpr const char* GPU_KEINE = "keine";
inline constexpr const char* GPU_UNGENUTZT = "ungenutzt";
inline constexpr const char* GPU_MESSBAR = "messbar";
inline constexpr const char* GPU_UNMESSBAR = "unmessbar";
inline constexpr const char* KEY_MESSLUECKE = "load.na.gpu";
inline constexpr std::array<const char*, 9> RANG_KEY{
    "load.ready.speed", "load.why.model_load", "load.why.cpu_fallback", "load.why.big_model", "load.why.cpu",
    "load.why.busy",    "load.why.slowpc",     "load.why.long",         "load.why.slow"};
// The sentence for a measuring gap by GPU state; none for "messbar".
const char* key_gpu_zustand(std::string_view zustand);

// A configuration value as a text: empty, zero and false give the empty text.
std::string text_von(const Json& wert);

// A figure, or honestly none: booleans, unreadable text, other kinds and
// NaN are none, never 0.0.
std::optional<double> _zahl(const Json& wert);

// True for the whisper.cpp backend with no build chosen (a configuration from
// before the build choice keeps the graphics-card path) or a graphics build,
// the variant compared trimmed and in lower case.
bool rechnet_auf_gpu(std::string_view backend, std::optional<std::string_view> variant);
std::string geraet_von(std::string_view backend, std::optional<double> gpu_pct);
bool messluecke_von(std::string_view backend, std::optional<double> gpu_pct, std::optional<double> cpu_pct);
struct ZustandEingang {
  std::string backend;
  std::optional<std::string> variant;
  std::optional<double> gpu_pct;
  std::optional<bool> gpu_vorhanden;
};
std::string gpu_zustand_von(const ZustandEingang& e);
int fenster_anzahl(std::optional<double> ton_s);
struct RangEingang {
  bool server_bereit = true;
  std::string backend;
  std::string fallback;
  std::string model_size;
  std::optional<double> gpu_pct;
  std::optional<double> gpu_leerlauf;
  double t_fenster = 0.0;
  std::optional<double> ton_s;
};
int rang_von(const RangEingang& e);
// The performance class of `t_fenster`; empty when it cannot be had.
std::string klasse_von(double t_fenster);

class Auslastungsquelle {
 public:
  using CfgLesen = std::function<Json(const std::string& key, const Json& vorgabe)>;
  // `monitor` may be null; it must outlive the source.
  Auslastungsquelle(const monitor::ResourceMonitor* monitor, CfgLesen cfg_lesen);

  void melde_bereit(bool bereit) { server_bereit_ = bereit; }
  void melde_modell_laedt(std::optional<double> sekunden) { lade_s_ = sekunden; }
  void melde_lauf(std::optional<double> ton_s, std::optional<double> verstrichen) {
    ton_s_ = ton_s;
    verstrichen_ = verstrichen;
  }
  bool rechnet() const { return verstrichen_.has_value() || lade_s_.has_value(); }
  // The display's snapshot; reads only, measures nothing. Null stands for
  // every figure that was not measured.
  Json momentaufnahme() const;

 private:
  const monitor::ResourceMonitor* monitor_;
  CfgLesen cfg_;
  std::optional<double> ton_s_;
  std::optional<double> verstrichen_;
  std::optional<double> lade_s_;
  bool server_bereit_ = true;
};

}  // namespace quorvel::auslastung
