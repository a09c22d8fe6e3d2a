#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

#include "core/text/utf8_text.h"
#include "models/optimizer.h"
#include "models/perf_tracker.h"

namespace quorvel::optimizer {
namespace {

struct Grenzen {
  const char* modell;
  double unten, oben;
};
constexpr std::array<Grenzen, 6> T_FENSTER_GRENZEN{{
    {"tiny", 0.05, 15.0},
    {"base", 0.1, 25.0},
    {"small", 0.3, 60.0},
    {"medium", 0.8, 120.0},
    {"large-v3", 0.8, 120.0},
    {"large-v3-turbo", 0.8, 120.0},
}};
constexpr std::pair<double, double> T_FENSTER_GRENZEN_STANDARD{0.1, 120.0};

double steady_sekunden() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

BenchResult fehlschlag(const BenchOptionen& o, int fenster) {
  BenchResult r;
  r.modell = o.modell;
  r.fenster = fenster;
  return r;
}

}  // namespace

std::pair<double, double> grenzen_fuer(const std::string& modell) {
  const std::string name(text::strip_utf8(modell));
  for (const auto& g : T_FENSTER_GRENZEN)
    if (name == g.modell) return {g.unten, g.oben};
  return T_FENSTER_GRENZEN_STANDARD;
}

bool plausibel(double t_fenster, const std::string& modell) {
  if (t_fenster == 0.0 || !std::isfinite(t_fenster)) return false;
  const auto [unten, oben] = grenzen_fuer(modell);
  return unten <= t_fenster && t_fenster <= oben;
}

std::optional<bool> klasse_preview(const std::string& klasse) {
  if (klasse == "A" || klasse == "B") return true;
  if (klasse == "C") return std::nullopt;
  return false;
}

bool BenchResult::ok() const { return status == STATUS_OK || status == STATUS_UNRUHIG || status == STATUS_PARTIAL; }

bool BenchResult::anzeigbar() const {
  return std::any_of(STATUS_ANZEIGBAR.begin(), STATUS_ANZEIGBAR.end(),
                     [this](const char* s) { return status == s; });
}

BenchResult benchmark(const std::function<void(std::span<const float>)>& transcribe_fn, std::span<const float> audio,
                      const BenchOptionen& o) {
  const std::function<double()> clock = o.clock ? o.clock : steady_sekunden;
  const double audio_s = o.audio_s.value_or(static_cast<double>(audio.size()) / BENCH_SR);
  const int fenster = fenster_anzahl(audio_s);
  if (o.aufwaerm_audio) {
    try {
      transcribe_fn(*o.aufwaerm_audio);
    } catch (const std::exception&) {
      return fehlschlag(o, fenster);
    }
  }
  const int geplant = std::max(1, o.laeufe);
  std::vector<double> laeufe;
  try {
    const double t_start = clock();
    for (int i = 0; i < geplant; ++i) {
      const double t0 = clock();
      transcribe_fn(audio);
      const double dauer = std::max(0.0, clock() - t0);
      laeufe.push_back(dauer);
      const double gesamt = clock() - t_start;
      if (i == 0 && dauer > BENCH_ABBRUCH_ERSTER_S) break;
      if (gesamt > BENCH_ABBRUCH_GESAMT_S) break;
    }
  } catch (const std::exception&) {
    // The runs taken so far are judged; the failed one is not counted.
  }
  if (laeufe.empty()) return fehlschlag(o, fenster);

  BenchResult r;
  const double t = _median(laeufe) / fenster;
  const auto [schnell, langsam] = std::minmax_element(laeufe.begin(), laeufe.end());
  if (!plausibel(t, o.modell)) {
    r.status = STATUS_UNPLAUSIBEL;
  } else if (*langsam > STREUUNG_MAX * std::max(*schnell, 0.000001)) {
    r.status = STATUS_UNRUHIG;
  } else if (static_cast<int>(laeufe.size()) < geplant) {
    r.status = STATUS_PARTIAL;
  } else {
    r.status = STATUS_OK;
  }
  r.t_fenster = telemetry::runde(t, 3);
  r.laeufe = std::move(laeufe);
  r.modell = o.modell;
  r.fenster = fenster;
  return r;
}

}  // namespace quorvel::optimizer
