#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <portaudio.h>

#include <cmath>
#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio_device.h"

namespace quorvel::platform::audio {
namespace {

template <class T>
Result<T> pa_failure(PaError err) {
  return Result<T>::failure(ERROR_INVALID_PARAMETER, Pa_GetErrorText(err));
}

StatusFlags flags_of(PaStreamCallbackFlags f) {
  StatusFlags s;
  s.input_underflow = (f & paInputUnderflow) != 0;
  s.input_overflow = (f & paInputOverflow) != 0;
  s.output_underflow = (f & paOutputUnderflow) != 0;
  s.output_overflow = (f & paOutputOverflow) != 0;
  s.priming_output = (f & paPrimingOutput) != 0;
  return s;
}

// Without a sound card ALSA's configuration and the JACK plugin print some
// forty lines of probe failures to the terminal during PortAudio's scan; the
// outcome of the scan is what the program logs itself.
void alsa_still(const char*, int, const char*, int, const char*, ...) {}
void jack_still(const char*) {}

PaError initialisieren() {
  static std::once_flag still;
  std::call_once(still, [] {
    snd_lib_error_set_handler(&alsa_still);
    jack_set_error_function(&jack_still);
    jack_set_info_function(&jack_still);
  });
  return Pa_Initialize();
}

// Streams open at the moment: PortAudio may start afresh only while none is.
struct Offen {
  std::mutex lock;
  int streams = 0;
};

class PortAudioStream final : public InputStream {
 public:
  PortAudioStream(BlockCallback callback, int channels, int device, std::shared_ptr<Offen> offen)
      : callback_(std::move(callback)), channels_(channels), device_(device), offen_(std::move(offen)) {}
  ~PortAudioStream() override { close(); }

  PaError open(const StreamParams& params) {
    PaStreamParameters in{};
    in.device = device_;
    in.channelCount = channels_;
    in.sampleFormat = paFloat32;
    // No latency of our own: the device's default for input streams.
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device_);
    in.suggestedLatency = info != nullptr ? info->defaultHighInputLatency : 0.0;
    const PaError err = Pa_OpenStream(&stream_, &in, nullptr, params.sample_rate,
                                      paFramesPerBufferUnspecified, paNoFlag, &PortAudioStream::trampoline, this);
    if (err == paNoError) ++offen_->streams;
    return err;
  }

  Result<bool> start() override { return wrap(Pa_StartStream(stream_)); }
  Result<bool> stop() override { return wrap(Pa_StopStream(stream_)); }
  Result<bool> close() override {
    if (stream_ == nullptr) return Result<bool>::success(true);
    PaStream* s = stream_;
    stream_ = nullptr;
    std::lock_guard l(offen_->lock);
    --offen_->streams;
    return wrap(Pa_CloseStream(s));
  }
  bool active() const override { return stream_ != nullptr && Pa_IsStreamActive(stream_) == 1; }
  double actual_sample_rate() const override {
    const PaStreamInfo* info = stream_ ? Pa_GetStreamInfo(stream_) : nullptr;
    return info ? info->sampleRate : 0.0;
  }
  std::optional<int> device_index() const override { return device_; }

 private:
  static Result<bool> wrap(PaError err) {
    return err == paNoError ? Result<bool>::success(true) : pa_failure<bool>(err);
  }

  // No exception may unwind into PortAudio's C frames.
  static int trampoline(const void* input, void*, unsigned long frames,
                        const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags flags,
                        void* self) noexcept {
    auto* me = static_cast<PortAudioStream*>(self);
    try {
      if (input != nullptr) {
        me->callback_(static_cast<const float*>(input), frames, me->channels_, flags_of(flags));
      }
    } catch (...) {
    }
    return paContinue;
  }

  BlockCallback callback_;
  int channels_;
  int device_;
  std::shared_ptr<Offen> offen_;
  PaStream* stream_ = nullptr;
};

// One playback: the samples and how far the audio thread has come. Only the
// audio thread moves `position` while the stream runs; the samples stay
// unchanged until the stream is closed.
struct Wiedergabe {
  std::vector<float> samples;
  std::size_t position = 0;

  static int callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                      PaStreamCallbackFlags, void* self) noexcept {
    auto* me = static_cast<Wiedergabe*>(self);
    auto* out = static_cast<float*>(output);
    const std::size_t rest = me->samples.size() - me->position;
    const std::size_t n = std::min<std::size_t>(rest, frames);
    std::copy_n(me->samples.data() + me->position, n, out);
    std::fill(out + n, out + frames, 0.0f);
    me->position += n;
    return me->position >= me->samples.size() ? paComplete : paContinue;
  }
};

class PortAudioSystem final : public AudioSystem {
 public:
  ~PortAudioSystem() override {
    std::lock_guard w(wiedergabe_lock_);
    wiedergabe_beenden();
  }

  std::vector<HostApiInfo> host_apis() override {
    std::vector<HostApiInfo> out;
    const PaHostApiIndex n = Pa_GetHostApiCount();
    for (PaHostApiIndex i = 0; i < n; ++i) {
      const PaHostApiInfo* info = Pa_GetHostApiInfo(i);
      if (info == nullptr) break;
      out.push_back({info->name ? info->name : "", info->defaultInputDevice});
    }
    return out;
  }
  int device_count() override { return std::max(0, static_cast<int>(Pa_GetDeviceCount())); }
  Result<DeviceInfo> device(int index) override {
    const PaDeviceInfo* info =
        index >= 0 && index < device_count() ? Pa_GetDeviceInfo(index) : nullptr;
    if (info == nullptr) return Result<DeviceInfo>::failure(ERROR_INVALID_PARAMETER, "no device");
    return Result<DeviceInfo>::success({info->name ? info->name : "", info->hostApi,
                                        info->maxInputChannels, info->defaultSampleRate});
  }
  int default_input() override { return Pa_GetDefaultInputDevice(); }
  // Linux has no WASAPI: the preference falls to PortAudio's default host API.
  std::optional<int> preferred_input_host_api() override {
    if (auto wasapi = AudioSystem::preferred_input_host_api()) return wasapi;
    const PaHostApiIndex def = Pa_GetDefaultHostApi();
    return def >= 0 ? std::optional<int>(def) : std::nullopt;
  }
  Result<std::unique_ptr<InputStream>> open_input(const StreamParams& params,
                                                  BlockCallback callback) override {
    using R = Result<std::unique_ptr<InputStream>>;
    const int device = params.device.value_or(Pa_GetDefaultInputDevice());
    if (device < 0 || device >= device_count()) {
      return R::failure(ERROR_INVALID_PARAMETER, "Invalid device");
    }
    auto stream = std::make_unique<PortAudioStream>(std::move(callback), params.channels, device, offen_);
    std::lock_guard l(offen_->lock);
    const PaError err = stream->open(params);
    if (err != paNoError) return pa_failure<std::unique_ptr<InputStream>>(err);
    return R::success(std::move(stream));
  }
  Result<bool> play(std::span<const float> samples, double sample_rate) override {
    if (samples.empty()) return Result<bool>::failure(ERROR_INVALID_PARAMETER, "No samples");
    if (!std::isfinite(sample_rate) || sample_rate < 1.0) {
      return Result<bool>::failure(ERROR_INVALID_PARAMETER, "Invalid sample rate");
    }
    std::lock_guard w(wiedergabe_lock_);
    wiedergabe_beenden();
    const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    if (info == nullptr || info->maxOutputChannels < 1) {
      return Result<bool>::failure(ERROR_FILE_NOT_FOUND, "No output device");
    }
    auto neu = std::make_unique<Wiedergabe>();
    neu->samples.assign(samples.begin(), samples.end());
    PaStreamParameters out{};
    out.device = device;
    out.channelCount = 1;
    out.sampleFormat = paFloat32;
    out.suggestedLatency = info->defaultHighOutputLatency;
    std::lock_guard l(offen_->lock);
    PaStream* stream = nullptr;
    PaError err = Pa_OpenStream(&stream, nullptr, &out, sample_rate, paFramesPerBufferUnspecified, paNoFlag,
                                &Wiedergabe::callback, neu.get());
    if (err != paNoError) return pa_failure<bool>(err);
    err = Pa_StartStream(stream);
    if (err != paNoError) {
      Pa_CloseStream(stream);
      return pa_failure<bool>(err);
    }
    ++offen_->streams;
    wiedergabe_strom_ = stream;
    wiedergabe_ = std::move(neu);
    return Result<bool>::success(true);
  }

  bool geraete_neu_lesen() override {
    std::lock_guard w(wiedergabe_lock_);
    // A finished playback no longer holds the library; a running one does.
    if (wiedergabe_strom_ != nullptr && Pa_IsStreamActive(wiedergabe_strom_) != 1) wiedergabe_beenden();
    std::lock_guard l(offen_->lock);
    if (offen_->streams > 0) return false;
    Pa_Terminate();
    return initialisieren() == paNoError;
  }

 private:
  // With `wiedergabe_lock_` held: stops and closes the playback stream, if any.
  void wiedergabe_beenden() {
    if (wiedergabe_strom_ == nullptr) return;
    Pa_AbortStream(wiedergabe_strom_);
    {
      std::lock_guard l(offen_->lock);
      Pa_CloseStream(wiedergabe_strom_);
      --offen_->streams;
    }
    wiedergabe_strom_ = nullptr;
    wiedergabe_.reset();
  }

  std::shared_ptr<Offen> offen_ = std::make_shared<Offen>();
  std::mutex wiedergabe_lock_;
  PaStream* wiedergabe_strom_ = nullptr;
  std::unique_ptr<Wiedergabe> wiedergabe_;
};

}  // namespace

std::shared_ptr<AudioSystem> portaudio_system(std::string* fehler) {
  static std::once_flag once;
  static std::shared_ptr<AudioSystem> system;
  static std::string reason;
  std::call_once(once, [] {
    const PaError err = initialisieren();
    if (err == paNoError) {
      system = std::make_shared<PortAudioSystem>();
    } else {
      reason = Pa_GetErrorText(err);
    }
  });
  if (fehler != nullptr) *fehler = reason;
  return system;
}

}  // namespace quorvel::platform::audio
