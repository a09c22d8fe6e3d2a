#pragma once

#include "notes/sprachnotizen/hoeren/lauf.h"
#include "notes/sprachnotizen/mikrofon/geraete.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace quorvel::platform::audio {
class AudioSystem;
class InputStream;
}  // namespace quorvel::platform::audio

namespace quorvel::sprachnotizen::mikrofon {

// The device number of a device name; none (the default input) when no input
// device carries exactly that name.
std::optional<int> geraete_index(platform::audio::AudioSystem& system, const std::optional<std::string>& name) noexcept;

// The audio capture's WASAPI twin of a device (none: the default input) and
// the name the user chose.
using WasapiSuche = std::function<std::optional<int>(std::optional<int> geraet, const std::optional<std::string>& name)>;

// One microphone as a continuous stream of 16 kHz mono blocks of about 20 ms,
// open only between starten and stoppen. Opening tries the WASAPI twin at
// 16 kHz, the device at 16 kHz, then its own rate resampled.
class MikrofonQuelle final : public hoeren::Audioquelle {
 public:
  MikrofonQuelle(std::shared_ptr<platform::audio::AudioSystem> system, Geraetewahl geraet = {},
                 WasapiSuche wasapi_kandidat = {});
  ~MikrofonQuelle() override;

  std::string name() const override;
  // Raises std::system_error "Kein Mikrofon lässt sich öffnen (...)" when no
  // way opens; a held stream (also one that ended by itself) is kept.
  void starten(std::function<void(hoeren::Audio)> bei_block, std::function<void(const std::string&)> bei_ende) override;
  void stoppen() override;
  bool offen() const { return offen_.load(); }

 private:
  struct Zustand;
  std::shared_ptr<platform::audio::AudioSystem> system_;
  Geraetewahl geraet_;
  WasapiSuche wasapi_kandidat_;
  mutable std::mutex lock_;
  std::string name_;
  std::unique_ptr<platform::audio::InputStream> strom_;
  std::shared_ptr<Zustand> zustand_;
  std::atomic<bool> offen_{false};
};

}  // namespace quorvel::sprachnotizen::mikrofon
