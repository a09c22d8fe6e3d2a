#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <pa_linux_alsa.h>
#include <portaudio.h>

#include <cctype>
#include <cmath>
#include <optional>
#include <algorithm>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "platform/audio_device.h"
#include "platform/linux/pulse.h"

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
  const PaError err = Pa_Initialize();
  // The scan opened every device ALSA's configuration names, and ALSA keeps
  // the parsed configuration and each plugin's module it loaded for that
  // (the AC-3 encoder's brings libavcodec and some thirty libraries of its
  // own, the JACK and OSS ones theirs), resident for the whole run. PortAudio
  // keeps only copies of the names; no stream is open (the callers see to
  // that), and the next one to open reads the configuration again and loads
  // just its own plugin, under a millisecond.
  snd_config_update_free_global();
  return err;
}

// Streams open at the moment: PortAudio may start afresh only while none is.
struct Offen {
  std::mutex lock;
  int streams = 0;
};

// One source of the sound server as a capture device: PortAudio's ALSA layer
// reaches the server only as "pulse" (its default source) and "default", so
// a source of the user's choice is opened through the pulse plugin's device
// argument.
struct Quelle {
  std::string name;         // the server's name, what the device argument takes
  std::string beschreibung; // the name the audio endpoints show
  int kanaele = 2;
};

// A source name goes into ALSA's configuration syntax: only names of the
// characters servers give their sources are passed, nothing that could
// close the quoting or add a parameter.
bool als_argument_sicher(const std::string& name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '_' || c == '-' || c == ':' || c == '@' || c == '+';
  });
}

class PortAudioStream final : public InputStream {
 public:
  // `pulse_quelle` non-empty: the server's source of that name through the
  // ALSA device `pulse_vorlage` (PortAudio's device of the pulse plugin).
  PortAudioStream(BlockCallback callback, int channels, int device, std::shared_ptr<Offen> offen,
                  std::string pulse_quelle = {}, int pulse_vorlage = -1)
      : callback_(std::move(callback)), channels_(channels), device_(device), offen_(std::move(offen)),
        pulse_quelle_(std::move(pulse_quelle)), pulse_vorlage_(pulse_vorlage) {}
  ~PortAudioStream() override { close(); }

  PaError open(const StreamParams& params) {
    PaStreamParameters in{};
    in.device = device_;
    in.channelCount = channels_;
    in.sampleFormat = paFloat32;
    // No latency of our own: the device's default for input streams.
    const PaDeviceInfo* info = Pa_GetDeviceInfo(pulse_quelle_.empty() ? device_ : pulse_vorlage_);
    in.suggestedLatency = info != nullptr ? info->defaultHighInputLatency : 0.0;
    PaAlsaStreamInfo alsa;
    const std::string geraet = "pulse:DEVICE=\"" + pulse_quelle_ + "\"";
    if (!pulse_quelle_.empty()) {
      PaAlsa_InitializeStreamInfo(&alsa);
      alsa.deviceString = geraet.c_str();
      in.device = paUseHostApiSpecificDeviceSpecification;
      in.hostApiSpecificStreamInfo = &alsa;
    }
    const unsigned long frames =
        params.frames_per_buffer > 0 ? static_cast<unsigned long>(params.frames_per_buffer) : paFramesPerBufferUnspecified;
    const PaError err =
        Pa_OpenStream(&stream_, &in, nullptr, params.sample_rate, frames, paNoFlag, &PortAudioStream::trampoline, this);
    if (err != paNoError) return err;
    ++offen_->streams;
    if (params.finished) {
      finished_ = params.finished;
      Pa_SetStreamFinishedCallback(stream_, &PortAudioStream::fertig);
    }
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

  static void fertig(void* self) noexcept {
    try {
      static_cast<PortAudioStream*>(self)->finished_();
    } catch (...) {
    }
  }

  BlockCallback callback_;
  std::function<void()> finished_;
  int channels_;
  int device_;
  std::shared_ptr<Offen> offen_;
  std::string pulse_quelle_;
  int pulse_vorlage_;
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

// A streamed output: the callback fills each buffer the device asks for.
class PortAudioAusgabe final : public OutputStream {
 public:
  PortAudioAusgabe(OutputCallback callback, int channels, std::shared_ptr<Offen> offen)
      : callback_(std::move(callback)), channels_(channels), offen_(std::move(offen)) {}
  ~PortAudioAusgabe() override { close(); }

  PaError open(double sample_rate) {
    const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    if (info == nullptr || info->maxOutputChannels < channels_) return paInvalidDevice;
    PaStreamParameters out{};
    out.device = device;
    out.channelCount = channels_;
    out.sampleFormat = paFloat32;
    out.suggestedLatency = info->defaultLowOutputLatency;
    const PaError err = Pa_OpenStream(&stream_, nullptr, &out, sample_rate, paFramesPerBufferUnspecified, paNoFlag,
                                      &PortAudioAusgabe::trampoline, this);
    if (err == paNoError) ++offen_->streams;
    return err;
  }
  Result<bool> start() override { return wrap(Pa_StartStream(stream_)); }
  Result<bool> stop() override { return stream_ ? wrap(Pa_StopStream(stream_)) : Result<bool>::success(true); }
  Result<bool> close() override {
    if (stream_ == nullptr) return Result<bool>::success(true);
    PaStream* s = stream_;
    stream_ = nullptr;
    std::lock_guard l(offen_->lock);
    --offen_->streams;
    return wrap(Pa_CloseStream(s));
  }

 private:
  static Result<bool> wrap(PaError err) {
    return err == paNoError ? Result<bool>::success(true) : pa_failure<bool>(err);
  }
  // No exception may unwind into PortAudio's C frames.
  static int trampoline(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags, void* self) noexcept {
    auto* me = static_cast<PortAudioAusgabe*>(self);
    auto* out = static_cast<float*>(output);
    try {
      me->callback_(out, frames);
    } catch (...) {
      std::fill(out, out + frames * static_cast<unsigned long>(me->channels_), 0.0f);
    }
    return paContinue;
  }

  OutputCallback callback_;
  int channels_;
  std::shared_ptr<Offen> offen_;
  PaStream* stream_ = nullptr;
};

// PortAudio's device and host API tables are rebuilt by a new search for
// devices and read by every call below, from any thread: a reading holds
// `tabellen_` shared, the search holds it alone. Locks are taken in the order
// `wiedergabe_lock_`, `tabellen_`, `offen_->lock`, `quellen_lock_`.
class PortAudioSystem final : public AudioSystem {
 public:
  ~PortAudioSystem() override {
    std::lock_guard w(wiedergabe_lock_);
    wiedergabe_beenden();
  }

  std::vector<HostApiInfo> host_apis() override {
    std::shared_lock t(tabellen_);
    std::vector<HostApiInfo> out;
    const PaHostApiIndex n = Pa_GetHostApiCount();
    for (PaHostApiIndex i = 0; i < n; ++i) {
      const PaHostApiInfo* info = Pa_GetHostApiInfo(i);
      if (info == nullptr) break;
      out.push_back({info->name ? info->name : "", info->defaultInputDevice});
    }
    return out;
  }
  // PortAudio's own devices, then the sound server's sources as read now.
  int device_count() override {
    std::shared_lock t(tabellen_);
    const auto quellen = quellen_lesen();
    return pa_anzahl() + static_cast<int>(quellen.size());
  }
  Result<DeviceInfo> device(int index) override {
    std::shared_lock t(tabellen_);
    const int eigene = pa_anzahl();
    if (index >= eigene) {
      const auto q = quelle(index);
      const auto vorlage = pulse_geraet();
      if (!q || !vorlage) return Result<DeviceInfo>::failure(ERROR_INVALID_PARAMETER, "no device");
      const PaDeviceInfo* info = Pa_GetDeviceInfo(*vorlage);
      if (info == nullptr) return Result<DeviceInfo>::failure(ERROR_INVALID_PARAMETER, "no device");
      return Result<DeviceInfo>::success({q->beschreibung, info->hostApi, q->kanaele, info->defaultSampleRate});
    }
    const PaDeviceInfo* info = index >= 0 ? Pa_GetDeviceInfo(index) : nullptr;
    if (info == nullptr) return Result<DeviceInfo>::failure(ERROR_INVALID_PARAMETER, "no device");
    return Result<DeviceInfo>::success({info->name ? info->name : "", info->hostApi, info->maxInputChannels,
                                        info->defaultSampleRate, info->maxOutputChannels,
                                        info->defaultLowOutputLatency, info->defaultHighInputLatency});
  }
  int default_input() override {
    std::shared_lock t(tabellen_);
    return Pa_GetDefaultInputDevice();
  }
  // Linux has no WASAPI: the preference falls to PortAudio's default host API.
  std::optional<int> preferred_input_host_api() override {
    if (auto wasapi = AudioSystem::preferred_input_host_api()) return wasapi;
    std::shared_lock t(tabellen_);
    const PaHostApiIndex def = Pa_GetDefaultHostApi();
    return def >= 0 ? std::optional<int>(def) : std::nullopt;
  }
  Result<std::unique_ptr<InputStream>> open_input(const StreamParams& params,
                                                  BlockCallback callback) override {
    using R = Result<std::unique_ptr<InputStream>>;
    std::shared_lock t(tabellen_);
    const int device = params.device.value_or(Pa_GetDefaultInputDevice());
    std::unique_ptr<PortAudioStream> stream;
    // A source number from an earlier listing (a stored choice): the list
    // as it is now says which source it is.
    if (device >= pa_anzahl()) (void)quellen_lesen();
    if (device >= 0 && device < pa_anzahl()) {
      stream = std::make_unique<PortAudioStream>(std::move(callback), params.channels, device, offen_);
    } else if (const auto q = quelle(device); q && pulse_geraet()) {
      stream = std::make_unique<PortAudioStream>(std::move(callback), params.channels, device, offen_, q->name,
                                                 *pulse_geraet());
    } else {
      return R::failure(ERROR_INVALID_PARAMETER, "Invalid device");
    }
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
    std::shared_lock t(tabellen_);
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

  int default_output() override {
    std::shared_lock t(tabellen_);
    return Pa_GetDefaultOutputDevice();
  }

  Result<bool> play_blocking(std::span<const float> samples, int sample_rate, std::optional<int> device) override {
    if (sample_rate < 1) return Result<bool>::failure(ERROR_INVALID_PARAMETER, "Invalid sample rate");
    // Only while the tables are read and the stream opened: once it is open,
    // it keeps a search for devices away itself.
    std::shared_lock t(tabellen_);
    const PaDeviceIndex geraet = device.value_or(Pa_GetDefaultOutputDevice());
    const PaDeviceInfo* info = geraet < 0 || geraet >= pa_anzahl() ? nullptr : Pa_GetDeviceInfo(geraet);
    if (info == nullptr || info->maxOutputChannels < 1) {
      return Result<bool>::failure(ERROR_FILE_NOT_FOUND, "No output device");
    }
    PaStreamParameters out{};
    out.device = geraet;
    out.channelCount = 1;
    out.sampleFormat = paFloat32;
    out.suggestedLatency = info->defaultLowOutputLatency;
    PaStream* stream = nullptr;
    {
      std::lock_guard l(offen_->lock);
      const PaError err =
          Pa_OpenStream(&stream, nullptr, &out, sample_rate, paFramesPerBufferUnspecified, paNoFlag, nullptr, nullptr);
      if (err != paNoError) return pa_failure<bool>(err);
      ++offen_->streams;
    }
    t.unlock();
    PaError err = Pa_StartStream(stream);
    if (err == paNoError && !samples.empty()) {
      err = Pa_WriteStream(stream, samples.data(), static_cast<unsigned long>(samples.size()));
      // The device ran short for a moment: the sound still played.
      if (err == paOutputUnderflowed) err = paNoError;
    }
    // Stop waits for every queued frame; stop and close run whatever the write did.
    const PaError stop = Pa_StopStream(stream);
    std::lock_guard l(offen_->lock);
    const PaError close = Pa_CloseStream(stream);
    --offen_->streams;
    if (err != paNoError) return pa_failure<bool>(err);
    if (stop != paNoError && stop != paStreamIsStopped) return pa_failure<bool>(stop);
    if (close != paNoError) return pa_failure<bool>(close);
    return Result<bool>::success(true);
  }

  Result<std::unique_ptr<OutputStream>> open_output(double sample_rate, int channels,
                                                    OutputCallback callback) override {
    using R = Result<std::unique_ptr<OutputStream>>;
    if (!std::isfinite(sample_rate) || sample_rate < 1.0 || channels < 1) {
      return R::failure(ERROR_INVALID_PARAMETER, "Invalid output");
    }
    auto strom = std::make_unique<PortAudioAusgabe>(std::move(callback), channels, offen_);
    std::shared_lock t(tabellen_);
    std::lock_guard l(offen_->lock);
    const PaError err = strom->open(sample_rate);
    if (err != paNoError) return pa_failure<std::unique_ptr<OutputStream>>(err);
    return R::success(std::move(strom));
  }

  bool geraete_neu_lesen() override {
    std::lock_guard w(wiedergabe_lock_);
    // A finished playback no longer holds the library; a running one does.
    if (wiedergabe_strom_ != nullptr && Pa_IsStreamActive(wiedergabe_strom_) != 1) wiedergabe_beenden();
    std::unique_lock t(tabellen_);
    std::lock_guard l(offen_->lock);
    if (offen_->streams > 0) return false;
    Pa_Terminate();
    return initialisieren() == paNoError;
  }

 private:
  static int pa_anzahl() { return std::max(0, static_cast<int>(Pa_GetDeviceCount())); }

  // PortAudio's device of ALSA's pulse plugin; none without the plugin.
  static std::optional<int> pulse_geraet() {
    const int n = pa_anzahl();
    for (int i = 0; i < n; ++i) {
      const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
      const PaHostApiInfo* api = info != nullptr ? Pa_GetHostApiInfo(info->hostApi) : nullptr;
      if (api != nullptr && api->type == paALSA && info->name != nullptr && std::string(info->name) == "pulse" &&
          info->maxInputChannels > 0) {
        return i;
      }
    }
    return std::nullopt;
  }

  // Reads the server's sources afresh; a server that is gone lists none.
  std::vector<Quelle> quellen_lesen() {
    std::vector<Quelle> neu;
    if (pulse_geraet()) {
      std::lock_guard l(quellen_lock_);
      if (!leitung_ || !leitung_->lebt()) leitung_ = pulse::Verbindung::oeffnen();
      if (leitung_) {
        for (const pulse::Geraet& g : leitung_->quellen().value_or(std::vector<pulse::Geraet>{})) {
          if (g.ist_monitor || !als_argument_sicher(g.name)) continue;
          neu.push_back({g.name, g.beschreibung.empty() ? g.name : g.beschreibung, g.kanaele > 0 ? g.kanaele : 2});
        }
      }
    }
    std::lock_guard l(quellen_lock_);
    quellen_ = neu;
    return neu;
  }

  // The source behind device number `index` as last listed.
  std::optional<Quelle> quelle(int index) {
    std::lock_guard l(quellen_lock_);
    const int i = index - pa_anzahl();
    if (i < 0 || static_cast<std::size_t>(i) >= quellen_.size()) return std::nullopt;
    return quellen_[static_cast<std::size_t>(i)];
  }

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

  std::shared_mutex tabellen_;
  std::shared_ptr<Offen> offen_ = std::make_shared<Offen>();
  std::mutex quellen_lock_;
  std::shared_ptr<pulse::Verbindung> leitung_;
  std::vector<Quelle> quellen_;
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
