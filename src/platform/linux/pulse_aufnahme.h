#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/pulse.h"

struct pa_stream;

// A record stream on the sound server: a source (a sink's monitor is what
// the PC plays on that sink), optionally only one program's playback stream
// of it. Float32 in the asked rate and channel count, collected on the
// connection's main loop and handed out in arrival order.
namespace quorvel::platform::pulse {

struct AufnahmeWunsch {
  std::string quelle;                      // source name, e.g. "<sink>.monitor"
  std::optional<std::uint32_t> nur_strom;  // one sink input's sound only
  std::uint32_t rate = 48000;
  std::uint8_t kanaele = 2;
};

// One piece as it came: its frames and the monotonic time it arrived.
struct AufnahmeStueck {
  std::vector<float> werte;  // frames × kanaele; zeros for a hole
  std::int64_t angekommen_us = 0;
};

class Aufnahme {
 public:
  // Null with the reason when the server refuses or does not answer in time.
  static std::unique_ptr<Aufnahme> oeffnen(std::shared_ptr<Verbindung> v, const AufnahmeWunsch& wunsch,
                                           std::string* fehler = nullptr);
  ~Aufnahme();
  Aufnahme(const Aufnahme&) = delete;
  Aufnahme& operator=(const Aufnahme&) = delete;

  // Everything since the last call; `weg` says the stream or server died.
  std::vector<AufnahmeStueck> hole(bool* weg);

 private:
  Aufnahme() = default;
  friend struct AufnahmeRueckruf;
  std::shared_ptr<Verbindung> v_;
  pa_stream* strom_ = nullptr;
  std::uint8_t kanaele_ = 2;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<AufnahmeStueck> puffer_;
  bool bereit_ = false;
  bool tot_ = false;
};

}  // namespace quorvel::platform::pulse
