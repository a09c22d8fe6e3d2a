#include "notes/sprachnotizen/mikrofon/quelle.h"

#include "core/text/chars.h"
#include "core/text/utf.h"
#include "notes/sprachnotizen/mikrofon/umtaster.h"
#include "platform/audio_device.h"

#include <cmath>
#include <system_error>

namespace quorvel::sprachnotizen::mikrofon {
namespace {

constexpr double BLOCK_S = 0.02;

struct Kandidat {
  std::optional<int> geraet;
  int rate;
};

}  // namespace

// What the library's threads touch: it outlives the stream's last callback.
struct MikrofonQuelle::Zustand {
  std::atomic<bool> beendet_von_uns{false};
};

std::optional<int> geraete_index(platform::audio::AudioSystem& s, const std::optional<std::string>& name) noexcept {
  try {
    if (!name || name->empty()) return std::nullopt;
    const int n = s.device_count();
    for (int i = 0; i < n; ++i) {
      const auto d = s.device(i);
      if (d.ok() && d.value.max_input_channels > 0 && d.value.name == *name) return i;
    }
  } catch (...) {
  }
  return std::nullopt;
}

MikrofonQuelle::MikrofonQuelle(std::shared_ptr<platform::audio::AudioSystem> system, Geraetewahl geraet,
                               WasapiSuche wasapi_kandidat)
    : system_(std::move(system)), geraet_(std::move(geraet)), wasapi_kandidat_(std::move(wasapi_kandidat)) {
  if (const auto* t = std::get_if<std::string>(&geraet_)) {
    name_ = *t;
  } else if (const auto* n = std::get_if<int>(&geraet_)) {
    name_ = std::to_string(*n);
  } else {
    name_ = "Standardmikrofon";
  }
}

MikrofonQuelle::~MikrofonQuelle() {
  try {
    stoppen();
  } catch (...) {
  }
}

std::string MikrofonQuelle::name() const {
  std::lock_guard lock(lock_);
  return name_;
}

void MikrofonQuelle::starten(std::function<void(hoeren::Audio)> bei_block,
                             std::function<void(const std::string&)> bei_ende) {
  if (!system_) throw std::system_error(std::make_error_code(std::errc::no_such_device), "Kein Tonzugriff (kein Audiosystem)");
  std::lock_guard lock(lock_);
  if (strom_) return;
  auto zustand = std::make_shared<Zustand>();
  std::optional<int> nummer;
  std::optional<std::string> erwartet;
  if (const auto* n = std::get_if<int>(&geraet_)) nummer = *n;
  if (const auto* t = std::get_if<std::string>(&geraet_)) {
    nummer = geraete_index(*system_, *t);
    erwartet = *t;
  }
  std::vector<Kandidat> kandidaten;
  try {
    // The twin search follows the audio capture's rule; a name it knows
    // counts even where our own list has no such device.
    if (wasapi_kandidat_) {
      if (auto w = wasapi_kandidat_(nummer, erwartet)) kandidaten.push_back({*w, wav::ABTASTRATE});
    }
  } catch (...) {
  }
  kandidaten.push_back({nummer, wav::ABTASTRATE});
  int eigene = 0;
  try {
    const auto d = system_->device(nummer.value_or(system_->default_input()));
    if (d.ok() && d.value.max_input_channels > 0) eigene = static_cast<int>(d.value.default_sample_rate);
  } catch (...) {
  }
  if (eigene != 0 && eigene != wav::ABTASTRATE) kandidaten.push_back({nummer, eigene});

  std::string letzter = "kein Gerät";
  for (const Kandidat& k : kandidaten) {
    auto umtaster = k.rate != wav::ABTASTRATE ? std::make_shared<Umtaster>(k.rate) : nullptr;
    platform::audio::StreamParams p;
    p.device = k.geraet;
    p.sample_rate = k.rate;
    p.channels = 1;
    p.frames_per_buffer = static_cast<std::size_t>(std::trunc(k.rate * BLOCK_S));
    p.finished = [zustand, bei_ende] {
      if (!zustand->beendet_von_uns.load() && bei_ende) bei_ende("Mikrofon getrennt");
    };
    auto block = [umtaster, bei_block](const float* data, std::size_t frames, int channels,
                                       platform::audio::StatusFlags) {
      try {
        std::vector<float> erster(frames);
        for (std::size_t f = 0; f < frames; ++f) erster[f] = data[f * static_cast<std::size_t>(channels)];
        bei_block(umtaster ? umtaster->schieben(erster) : std::move(erster));
      } catch (...) {
      }
    };
    auto offen = system_->open_input(p, block);
    if (!offen.ok()) {
      letzter = offen.error_text;
      continue;
    }
    const auto start = offen.value->start();
    if (!start.ok()) {
      letzter = start.error_text;
      offen.value->close();
      continue;
    }
    try {
      const auto wirklich = offen.value->device_index();
      const auto d = system_->device(wirklich.value_or(system_->default_input()));
      if (d.ok() && !d.value.name.empty()) name_ = d.value.name;
    } catch (...) {
    }
    strom_ = std::move(offen.value);
    zustand_ = zustand;
    offen_ = true;
    return;
  }
  throw std::system_error(std::make_error_code(std::errc::no_such_device),
                          "Kein Mikrofon lässt sich öffnen (" + letzter + ")");
}

void MikrofonQuelle::stoppen() {
  std::unique_ptr<platform::audio::InputStream> strom;
  {
    std::lock_guard lock(lock_);
    strom = std::move(strom_);
    if (zustand_) zustand_->beendet_von_uns = true;
    offen_ = false;
  }
  if (!strom) return;
  const auto stopp = strom->stop();
  const auto zu = strom->close();
  if (!stopp.ok()) throw std::system_error(std::make_error_code(std::errc::io_error), stopp.error_text);
  if (!zu.ok()) throw std::system_error(std::make_error_code(std::errc::io_error), zu.error_text);
}

}  // namespace quorvel::sprachnotizen::mikrofon
