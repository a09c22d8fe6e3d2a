#include "dictation/guards/einmessung_live.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <stdexcept>

#include "core/logging.h"
#include "dictation/audio/audio_system.h"
#include "dictation/audio/geraete_suche.h"
#include "platform/backend.h"

namespace quorvel::einmessung {

namespace {

// The platform's callback stream read in blocks: the callback queues, a
// read waits on the process clock.
class RueckrufLeser final : public LeseStrom {
 public:
  RueckrufLeser(std::shared_ptr<platform::audio::AudioSystem> system, const StromAnfrage& a, double geduld_s)
      : system_(std::move(system)), kanaele_(a.channels), geduld_s_(geduld_s) {
    auto zustand = zustand_;
    auto r = system_->open_input({a.device, static_cast<double>(a.samplerate), a.channels},
                                 [zustand](const float* data, std::size_t frames, int channels,
                                           platform::audio::StatusFlags) {
                                   std::lock_guard<std::mutex> l(zustand->m);
                                   zustand->daten.insert(zustand->daten.end(), data,
                                                         data + frames * static_cast<std::size_t>(channels));
                                   zustand->cv.notify_all();
                                 });
    if (!r.ok()) throw std::runtime_error("Eingang nicht zu oeffnen");
    stream_ = std::move(r.value);
  }
  void start() override {
    if (!stream_->start().ok()) throw std::runtime_error("Eingang startet nicht");
  }
  std::vector<float> read(int frames) override {
    const std::size_t n = static_cast<std::size_t>(std::max(0, frames)) * static_cast<std::size_t>(kanaele_);
    std::unique_lock<std::mutex> l(zustand_->m);
    const bool da = platform::clock()->wait_for(
        zustand_->cv, l, std::chrono::microseconds(static_cast<long long>(geduld_s_ * 1e6)),
        [&] { return zustand_->daten.size() >= n; });
    if (!da) throw std::runtime_error("Eingang liefert nichts");
    std::vector<float> aus(zustand_->daten.begin(), zustand_->daten.begin() + static_cast<std::ptrdiff_t>(n));
    zustand_->daten.erase(zustand_->daten.begin(), zustand_->daten.begin() + static_cast<std::ptrdiff_t>(n));
    return aus;
  }
  void stop() override { stream_->stop(); }
  void close() override { stream_->close(); }

 private:
  struct Zustand {
    std::mutex m;
    std::condition_variable cv;
    std::deque<float> daten;
  };
  std::shared_ptr<Zustand> zustand_ = std::make_shared<Zustand>();
  std::shared_ptr<platform::audio::AudioSystem> system_;
  std::unique_ptr<platform::audio::InputStream> stream_;
  int kanaele_;
  double geduld_s_;
};

template <class Weiter>
void aufnehmen(LeseStrom& strom, int block, int kanaele, Weiter&& weiter) {
  try {
    strom.start();
  } catch (...) {
    try {
      strom.close();
    } catch (...) {
    }
    return;
  }
  try {
    while (weiter(strom.read(block), kanaele)) {
    }
  } catch (...) {
  }
  try {
    strom.stop();
    strom.close();
  } catch (...) {
  }
}

}  // namespace

StromFabrik wasapi_stream_fabrik(double laenge_s) {
  const double geduld = 2.0 * std::max(laenge_s, 1.0);
  return [geduld](const StromAnfrage& a) -> std::unique_ptr<LeseStrom> {
    const auto system = audio::audio_system();
    if (!system) throw std::runtime_error("kein Audiosystem");
    std::optional<std::string> name;
    if (a.device) name = audio::geraet_name(a.device);
    const std::optional<int> kandidat = audio::wasapi_kandidat(a.device, name);
    if (kandidat && kandidat != a.device) {
      try {
        StromAnfrage zwilling = a;
        zwilling.device = kandidat;
        return std::make_unique<RueckrufLeser>(system, zwilling, geduld);
      } catch (const std::exception& e) {
        logging::get("einmessung")
            .warning("WASAPI-Einmessung nicht moeglich ({}) - Rueckfall auf den bisherigen Weg (Geraet {})", e.what(),
                     a.device ? std::to_string(*a.device) : std::string("None"));
      }
    }
    return std::make_unique<RueckrufLeser>(system, a, geduld);
  };
}

Aufnahme::Aufnahme(double sr, double dauer) : samplerate(static_cast<int>(sr)), dauer_s(dauer) {
  const double soll = std::floor(static_cast<double>(samplerate) * dauer_s);
  _soll = std::isfinite(soll) && soll > 1.0 ? static_cast<long long>(soll) : 1;
}

void Aufnahme::block(std::span<const float> daten, int kanaele) {
  const std::vector<float> arr = mono(daten, kanaele);
  if (arr.empty()) return;
  double p = 0.0;
  for (float x : arr) p = std::max(p, static_cast<double>(std::fabs(x)));
  pegel = std::isfinite(p) ? p : 0.0;
  const long long frei = std::max(0LL, _soll - _n);
  if (frei == 0) return;
  const auto n = static_cast<std::size_t>(std::min<long long>(frei, static_cast<long long>(arr.size())));
  _teile.emplace_back(arr.begin(), arr.begin() + static_cast<std::ptrdiff_t>(n));
  _n += static_cast<long long>(n);
}

double Aufnahme::fortschritt() const {
  return std::clamp(static_cast<double>(_n) / static_cast<double>(_soll), 0.0, 1.0);
}

std::vector<float> Aufnahme::audio() const {
  std::vector<float> aus;
  for (const auto& t : _teile) aus.insert(aus.end(), t.begin(), t.end());
  return aus;
}

Ergebnis messe_live(std::optional<int> geraet, int samplerate, int block,
                    const std::function<void(const Einmessung&)>& auf_fortschritt, StromFabrik fabrik) {
  if (!fabrik) fabrik = wasapi_stream_fabrik(DAUER_S);
  Einmessung lauf(samplerate);
  std::unique_ptr<LeseStrom> strom;
  try {
    strom = fabrik(StromAnfrage{samplerate, geraet, 1, "float32", block});
  } catch (...) {
    return fehler(ZU_KURZ);
  }
  if (!strom) return fehler(ZU_KURZ);
  aufnehmen(*strom, block, 1, [&](const std::vector<float>& daten, int kanaele) {
    lauf.block(daten, kanaele);
    if (auf_fortschritt) {
      try {
        auf_fortschritt(lauf);
      } catch (...) {
      }
    }
    return !lauf.fertig();
  });
  return lauf.auswerten();
}

std::pair<std::vector<float>, Sprechprobe> nimm_probe(std::optional<int> geraet, int samplerate, int block,
                                                      const ProbeOptionen& o) {
  StromFabrik fabrik = o.fabrik ? o.fabrik : wasapi_stream_fabrik(o.dauer_s);
  Aufnahme aufnahme(samplerate, o.dauer_s);
  std::unique_ptr<LeseStrom> strom;
  try {
    strom = fabrik(StromAnfrage{samplerate, geraet, 1, "float32", block});
  } catch (...) {
    return {{}, probe_ohne_geraet()};
  }
  if (!strom) return {{}, probe_ohne_geraet()};
  aufnehmen(*strom, block, 1, [&](const std::vector<float>& daten, int kanaele) {
    aufnahme.block(daten, kanaele);
    if (o.auf_takt) {
      try {
        o.auf_takt(aufnahme.fortschritt(), aufnahme.pegel);
      } catch (...) {
      }
    }
    return !aufnahme.fertig();
  });
  std::vector<float> ton = aufnahme.audio();
  SprechOptionen so;
  so.dauer_s = o.dauer_s;
  Sprechprobe p = bewerte_sprechprobe(ton, samplerate, so);
  return {std::move(ton), std::move(p)};
}

bool spiele_ab(std::span<const float> samples, double samplerate, const Ausgabe& ausgabe) {
  if (samples.empty()) return false;
  // A rate with no integer part to hand on cannot be played.
  if (!std::isfinite(samplerate) || samplerate < 1.0 ||
      samplerate >= static_cast<double>(std::numeric_limits<int>::max())) {
    return false;
  }
  const int rate = static_cast<int>(samplerate);
  if (!ausgabe) {
    const auto system = audio::audio_system();
    if (!system) return false;
    const auto gespielt = system->play(samples, rate);
    if (!gespielt.ok()) logging::get("einmessung").warning("Wiedergabe nicht moeglich ({})", gespielt.error_text);
    return gespielt.ok();
  }
  try {
    ausgabe(samples, rate);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace quorvel::einmessung
