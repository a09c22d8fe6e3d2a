#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/result.h"

// Audio input devices and streams, shaped like the PortAudio calls the
// recorder makes: devices numbered across all host APIs, host APIs found by
// name, an input stream that calls back once per block on its own thread;
// and one playback at a time on the default output device.
// Two backends: PortAudio (the real one) and an in-process simulation.
namespace quorvel::platform::audio {

struct HostApiInfo {
  std::string name;
  int default_input = -1;  // device index; negative: no default input
};

struct DeviceInfo {
  std::string name;
  int hostapi = -1;  // position in host_apis(); negative: names none
  int max_input_channels = 0;
  double default_sample_rate = 0.0;
  int max_output_channels = 0;
  double default_low_output_latency = 0.0;   // seconds
  double default_high_input_latency = 0.0;   // seconds
};

// The stream's status flags for one block.
struct StatusFlags {
  bool input_underflow = false;
  bool input_overflow = false;
  bool output_underflow = false;
  bool output_overflow = false;
  bool priming_output = false;

  bool any() const;
  // The flags as one byte (bit 0 input underflow ... bit 4 priming output),
  // so an audio thread can store them in an atomic.
  std::uint8_t bits() const;
  static StatusFlags from_bits(std::uint8_t bits);
  // The flag names joined by ", " ("input overflow"); empty when none is set.
  std::string text() const;
};

// Called on the stream's audio thread with `frames` interleaved frames of
// `channels` float32 samples. Must not throw; the backends catch anyway.
using BlockCallback =
    std::function<void(const float* data, std::size_t frames, int channels, StatusFlags)>;

struct StreamParams {
  std::optional<int> device;  // nullopt: the default input device
  double sample_rate = 16000.0;
  int channels = 1;
  std::size_t frames_per_buffer = 0;  // 0: the library chooses
  // Called once on the library's thread when the stream has become inactive
  // (after a stop of our own too, or when the device went away). Must not
  // throw; the backends catch anyway.
  std::function<void()> finished = {};
};

class InputStream {
 public:
  virtual ~InputStream() = default;
  virtual Result<bool> start() = 0;
  virtual Result<bool> stop() = 0;
  // Idempotent; a closed stream delivers no further block.
  virtual Result<bool> close() = 0;
  virtual bool active() const = 0;
  // The rate the device really runs at; 0 when it cannot be read.
  virtual double actual_sample_rate() const = 0;
  // The device the stream really uses (the default resolved to its index).
  virtual std::optional<int> device_index() const = 0;
};

// Fills `frames` × channels float32 of an output's buffer on its audio
// thread; must not raise (the stream plays what it wrote).
using OutputCallback = std::function<void(float* out, std::size_t frames)>;

class OutputStream {
 public:
  virtual ~OutputStream() = default;
  virtual Result<bool> start() = 0;
  virtual Result<bool> stop() = 0;
  // Idempotent; a closed stream calls back no more.
  virtual Result<bool> close() = 0;
};

class AudioSystem {
 public:
  virtual ~AudioSystem() = default;
  virtual std::vector<HostApiInfo> host_apis() = 0;
  virtual int device_count() = 0;
  virtual Result<DeviceInfo> device(int index) = 0;
  // Negative: no default input device.
  virtual int default_input() = 0;
  // The host API recordings prefer: the first whose name contains "wasapi"
  // (any case); PortAudio on other platforms answers its default host API.
  virtual std::optional<int> preferred_input_host_api();
  virtual Result<std::unique_ptr<InputStream>> open_input(const StreamParams& params,
                                                          BlockCallback callback) = 0;
  // Makes devices plugged in or removed since the start visible, where the
  // library knows only the devices of its initialisation (PortAudio starts
  // afresh). Only while no stream is open; false when nothing was done.
  virtual bool geraete_neu_lesen() { return false; }
  // Plays `samples` (mono float32) once at `sample_rate` on the default
  // output device and returns at once; the sound goes on in the background.
  // A playback still running is ended first. Fails with a clear text when
  // there is no output device or it cannot be opened; this base has none.
  virtual Result<bool> play(std::span<const float> samples, double sample_rate);
  // Negative: no default output device.
  virtual int default_output() { return -1; }
  // Plays `samples` (mono float32) on the output device `device` (none: the
  // default output) through a blocking write at the device's low latency,
  // returning once every frame has been played; an underrun is no failure.
  // Beside play(), which returns at once. This base has none.
  virtual Result<bool> play_blocking(std::span<const float> samples, int sample_rate, std::optional<int> device);
  // A streamed output on the default output device at `sample_rate` with
  // `channels` float32 channels, filled by `callback`; opened, not started.
  // This base has none.
  virtual Result<std::unique_ptr<OutputStream>> open_output(double sample_rate, int channels, OutputCallback callback);
};

// The host API that stands in the WASAPI slot where there is no WASAPI:
// ALSA on Linux is reported under WASAPI's name; every other name stays.
std::string wasapi_ersatz(const std::string& hostapi_name);

// The PortAudio backend, initialised once per process. Null when the
// library cannot be initialised; `fehler` then holds the reason.
std::shared_ptr<AudioSystem> portaudio_system(std::string* fehler = nullptr);

}  // namespace quorvel::platform::audio
