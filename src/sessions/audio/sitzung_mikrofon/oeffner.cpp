#include "sessions/audio/sitzung_mikrofon/oeffner.h"

#include <cmath>
#include <stdexcept>

#include "dictation/audio/audio_system.h"
#include "dictation/audio/eingabegeraet.h"
#include "dictation/audio/geraete_suche.h"
#include "dictation/audio/geraetenamen.h"
#include "platform/audio_device.h"
#include "platform/clock.h"
#include "sessions/audio/desktop_audio_daza/format.h"

namespace quorvel::sitzung_mikrofon {
namespace {

class EchterStrom : public Strom {
 public:
  explicit EchterStrom(std::unique_ptr<platform::audio::InputStream> s, double rate)
      : s_(std::move(s)), rate_(rate) {}
  void start() override {
    if (auto r = s_->start(); !r.ok()) throw std::runtime_error(r.error_text);
  }
  void stop() override {
    if (auto r = s_->stop(); !r.ok()) throw std::runtime_error(r.error_text);
  }
  void close() override {
    if (auto r = s_->close(); !r.ok()) throw std::runtime_error(r.error_text);
  }
  double samplerate() const override {
    const double r = s_->actual_sample_rate();
    return std::isfinite(r) && r >= 1.0 ? r : rate_;
  }
  platform::audio::InputStream* roh() const { return s_.get(); }

 private:
  std::unique_ptr<platform::audio::InputStream> s_;
  double rate_;
};

int geraete_rate(platform::audio::AudioSystem& system, std::optional<int> geraet) {
  const int idx = geraet ? *geraet : system.default_input();
  const auto info = system.device(idx);
  if (!info.ok()) return TARGET_SR;
  const double sr = info.value.default_sample_rate;
  return std::isfinite(sr) && sr >= 1.0 ? static_cast<int>(sr) : TARGET_SR;
}

}  // namespace

Oeffner echter_oeffner(std::optional<int> device, std::string erwarteter_name) {
  return [device, erwarteter_name = std::move(erwarteter_name)](Rueckruf rueckruf) -> Geoeffnet {
    auto sys = audio::audio_system();
    if (!sys) throw std::runtime_error("Audio-Bibliothek nicht verfuegbar: " + audio::audio_system_fehler());
    const auto erwartet = erwarteter_name.empty() ? std::nullopt : std::optional<std::string>(erwarteter_name);
    std::vector<std::optional<int>> wege;
    if (const auto k = audio::wasapi_kandidat(device, erwartet); k && k != device) wege.push_back(k);
    wege.push_back(device);
    // The binding gives no capture time: every block is placed by arrival.
    auto cb = [rueckruf](const float* d, std::size_t frames, int kanaele, platform::audio::StatusFlags s) {
      rueckruf(std::span<const float>(d, frames * static_cast<std::size_t>(std::max(1, kanaele))), kanaele, 0.0,
               s.bits());
    };
    std::exception_ptr letzter;
    for (const auto& weg : wege) {
      const int rate = geraete_rate(*sys, weg);
      auto r = sys->open_input({weg, static_cast<double>(rate), 1}, cb);
      if (!r.ok()) {
        letzter = std::make_exception_ptr(std::runtime_error(r.error_text));
        continue;
      }
      auto strom = std::make_unique<EchterStrom>(std::move(r.value), rate);
      const std::string name = audio::_geoeffnetes_geraet(strom->roh(), weg);
      if (!erwarteter_name.empty() && !name.empty() &&
          audio::_vergleichsname(erwarteter_name) != audio::_vergleichsname(name)) {
        try {
          strom->close();
        } catch (...) {
        }
        letzter = std::make_exception_ptr(audio::FalschesGeraet(erwarteter_name, name));
        continue;
      }
      return Geoeffnet{std::move(strom), name};
    }
    std::rethrow_exception(letzter);
  };
}

std::int64_t jetzt_echt() { return desktop_audio_daza::jetzt_100ns(*platform::system_clock()); }

}  // namespace quorvel::sitzung_mikrofon
