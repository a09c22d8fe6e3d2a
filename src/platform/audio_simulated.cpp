#include "platform/audio_simulated.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <stdexcept>

namespace quorvel::platform::audio {

struct SimulatedAudioSystem::Kern {
  mutable std::mutex mutex;
  std::vector<HostApiInfo> apis;
  std::vector<SimGeraet> geraete;
  int standard = -1;
  int standard_ausgabe = -1;
  bool defekt = false;
  std::vector<StreamParams> oeffnungen;
  std::vector<class SimStream*> streams;
  std::vector<SimWiedergabe> wiedergaben;
  bool wiedergabe_laeuft = false;
  std::optional<std::string> ausgabe_scheitert;
  std::vector<class SimAusgabe*> ausgaben;
};

namespace {

double rauschen(unsigned seed, std::size_t k, int kanal) {
  std::uint64_t x = (static_cast<std::uint64_t>(seed) << 40) ^ (k * 0x9E3779B97F4A7C15ULL) ^
                    static_cast<std::uint64_t>(kanal);
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return static_cast<double>(x >> 11) / static_cast<double>(1ULL << 53) * 2.0 - 1.0;
}

}  // namespace

float SimQuelle::probe(std::size_t k, int kanal, double rate) const {
  const double t = static_cast<double>(k) / rate;
  const double zwei_pi = 2.0 * std::numbers::pi;
  switch (art) {
    case Art::Sinus:
      return static_cast<float>(amplitude * std::sin(zwei_pi * frequenz * t));
    case Art::Nullen:
      return 0.0f;
    case Art::Rauschen:
      return static_cast<float>(amplitude * rauschen(seed, k, kanal));
    case Art::StilleDannSprache: {
      if (t < stille_s) return 0.0f;
      // A voiced tone with a syllable rhythm of about four per second.
      const double silben = 0.5 + 0.5 * std::sin(zwei_pi * 4.0 * (t - stille_s));
      return static_cast<float>(amplitude * silben * std::sin(zwei_pi * frequenz * t));
    }
    case Art::Wav: {
      const std::size_t frames = wav.size() / static_cast<std::size_t>(std::max(1, wav_kanaele));
      const auto i = static_cast<std::size_t>(t * wav_rate);
      if (i >= frames) return 0.0f;
      return wav[i * static_cast<std::size_t>(wav_kanaele) +
                 static_cast<std::size_t>(kanal % wav_kanaele)];
    }
  }
  return 0.0f;
}

class SimStream final : public InputStream {
 public:
  SimStream(std::shared_ptr<SimulatedAudioSystem::Kern> kern, int device, int channels,
            double rate, BlockCallback callback, std::function<void()> finished = {})
      : kern_(std::move(kern)), device_(device), channels_(channels), rate_(rate),
        callback_(std::move(callback)), finished_(std::move(finished)) {
    kern_->streams.push_back(this);
  }
  ~SimStream() override {
    std::lock_guard lock(kern_->mutex);
    std::erase(kern_->streams, this);
  }

  Result<bool> start() override {
    std::lock_guard lock(kern_->mutex);
    const SimGeraet& g = kern_->geraete[static_cast<std::size_t>(device_)];
    if (closed_) return fail("Stream is closed");
    if (g.starten_scheitert) return fail(*g.starten_scheitert);
    started_ = true;
    return Result<bool>::success(true);
  }
  Result<bool> stop() override {
    std::lock_guard lock(kern_->mutex);
    if (lost_) return fail("Device unavailable");
    started_ = false;
    return Result<bool>::success(true);
  }
  Result<bool> close() override {
    std::lock_guard lock(kern_->mutex);
    closed_ = true;
    started_ = false;
    return Result<bool>::success(true);
  }
  bool active() const override {
    std::lock_guard lock(kern_->mutex);
    return started_ && !lost_ && !closed_;
  }
  double actual_sample_rate() const override { return rate_; }
  std::optional<int> device_index() const override { return device_; }

  bool geschlossen() const { return closed_; }

  // Called with the system's mutex held.
  bool deliver() {
    if (!started_ || lost_ || closed_) return false;
    const SimGeraet& g = kern_->geraete[static_cast<std::size_t>(device_)];
    if (pumps_++ < g.erste_bloecke_still) return false;
    if (g.weg_nach_bloecken && blocks_ >= *g.weg_nach_bloecken) {
      lost_ = true;
      try {
        if (finished_) finished_();
      } catch (...) {
      }
      return false;
    }
    const std::size_t frames = std::max<std::size_t>(1, g.block_frames);
    const int ch = g.liefer_kanaele > 0 ? g.liefer_kanaele : channels_;
    buffer_.resize(frames * static_cast<std::size_t>(ch));
    for (std::size_t f = 0; f < frames; ++f) {
      for (int c = 0; c < ch; ++c) {
        buffer_[f * static_cast<std::size_t>(ch) + static_cast<std::size_t>(c)] =
            g.quelle.probe(frame_ + f, c, rate_);
      }
    }
    StatusFlags flags;
    flags.input_overflow = std::find(g.overflow_bloecke.begin(), g.overflow_bloecke.end(),
                                     blocks_) != g.overflow_bloecke.end();
    frame_ += frames;
    ++blocks_;
    callback_(buffer_.data(), frames, ch, flags);
    return true;
  }

 private:
  static Result<bool> fail(const std::string& text) {
    return Result<bool>::failure(ERROR_INVALID_PARAMETER, text);
  }

  std::shared_ptr<SimulatedAudioSystem::Kern> kern_;
  int device_;
  int channels_;
  double rate_;
  BlockCallback callback_;
  std::function<void()> finished_;
  bool started_ = false;
  bool closed_ = false;
  bool lost_ = false;
  std::size_t pumps_ = 0;
  std::size_t blocks_ = 0;
  std::size_t frame_ = 0;
  std::vector<float> buffer_;
};

SimulatedAudioSystem::SimulatedAudioSystem() : kern_(std::make_shared<Kern>()) {}
SimulatedAudioSystem::~SimulatedAudioSystem() = default;

int SimulatedAudioSystem::host_api_hinzu(const std::string& name) {
  std::lock_guard lock(kern_->mutex);
  kern_->apis.push_back({name, -1});
  return static_cast<int>(kern_->apis.size()) - 1;
}

int SimulatedAudioSystem::geraet_hinzu(SimGeraet geraet) {
  std::lock_guard lock(kern_->mutex);
  kern_->geraete.push_back(std::move(geraet));
  return static_cast<int>(kern_->geraete.size()) - 1;
}

SimGeraet& SimulatedAudioSystem::geraet(int index) {
  std::lock_guard lock(kern_->mutex);
  return kern_->geraete.at(static_cast<std::size_t>(index));
}

void SimulatedAudioSystem::setze_standard(int device) {
  std::lock_guard lock(kern_->mutex);
  kern_->standard = device;
}

void SimulatedAudioSystem::setze_hostapi_standard(int hostapi, int device) {
  std::lock_guard lock(kern_->mutex);
  kern_->apis.at(static_cast<std::size_t>(hostapi)).default_input = device;
}

void SimulatedAudioSystem::setze_defekt(bool defekt) {
  std::lock_guard lock(kern_->mutex);
  kern_->defekt = defekt;
}

std::size_t SimulatedAudioSystem::liefern(std::size_t bloecke) {
  std::lock_guard lock(kern_->mutex);
  std::size_t delivered = 0;
  for (std::size_t i = 0; i < bloecke; ++i) {
    for (SimStream* s : kern_->streams) delivered += s->deliver() ? 1 : 0;
  }
  return delivered;
}

std::vector<StreamParams> SimulatedAudioSystem::oeffnungen() const {
  std::lock_guard lock(kern_->mutex);
  return kern_->oeffnungen;
}

int SimulatedAudioSystem::offene_streams() const {
  std::lock_guard lock(kern_->mutex);
  return static_cast<int>(std::count_if(kern_->streams.begin(), kern_->streams.end(),
                                        [](const SimStream* s) { return !s->geschlossen(); }));
}

std::vector<HostApiInfo> SimulatedAudioSystem::host_apis() {
  std::lock_guard lock(kern_->mutex);
  return kern_->defekt ? std::vector<HostApiInfo>{} : kern_->apis;
}

int SimulatedAudioSystem::device_count() {
  std::lock_guard lock(kern_->mutex);
  return static_cast<int>(kern_->geraete.size());
}

Result<DeviceInfo> SimulatedAudioSystem::device(int index) {
  std::lock_guard lock(kern_->mutex);
  if (kern_->defekt || index < 0 || index >= static_cast<int>(kern_->geraete.size())) {
    return Result<DeviceInfo>::failure(ERROR_INVALID_PARAMETER, "Invalid device");
  }
  return Result<DeviceInfo>::success(kern_->geraete[static_cast<std::size_t>(index)].info);
}

int SimulatedAudioSystem::default_input() {
  std::lock_guard lock(kern_->mutex);
  return kern_->defekt ? -1 : kern_->standard;
}

Result<std::unique_ptr<InputStream>> SimulatedAudioSystem::open_input(const StreamParams& params,
                                                                      BlockCallback callback) {
  using R = Result<std::unique_ptr<InputStream>>;
  std::lock_guard lock(kern_->mutex);
  kern_->oeffnungen.push_back(params);
  int device = params.device.value_or(kern_->standard);
  if (device < 0 || device >= static_cast<int>(kern_->geraete.size())) {
    return R::failure(ERROR_INVALID_PARAMETER, "Invalid device");
  }
  const SimGeraet& g = kern_->geraete[static_cast<std::size_t>(device)];
  if (g.oeffnen_scheitert) return R::failure(ERROR_INVALID_PARAMETER, *g.oeffnen_scheitert);
  if (std::find(g.oeffnen_scheitert_bei.begin(), g.oeffnen_scheitert_bei.end(), params.sample_rate) !=
      g.oeffnen_scheitert_bei.end()) {
    return R::failure(ERROR_INVALID_PARAMETER, "Invalid sample rate");
  }
  if (g.oeffnet_stattdessen) device = *g.oeffnet_stattdessen;
  const SimGeraet& real = kern_->geraete.at(static_cast<std::size_t>(device));
  const double rate = real.ist_rate > 0.0 ? real.ist_rate : params.sample_rate;
  return R::success(
      std::make_unique<SimStream>(kern_, device, params.channels, rate, std::move(callback), params.finished));
}

bool SimulatedAudioSystem::geraete_neu_lesen() {
  if (offene_streams() > 0) return false;
  ++neu_gelesen_;
  return true;
}

std::vector<SimWiedergabe> SimulatedAudioSystem::wiedergaben() const {
  std::lock_guard lock(kern_->mutex);
  return kern_->wiedergaben;
}

void SimulatedAudioSystem::wiedergabe_zu_ende() {
  std::lock_guard lock(kern_->mutex);
  kern_->wiedergabe_laeuft = false;
}

bool SimulatedAudioSystem::wiedergabe_laeuft() const {
  std::lock_guard lock(kern_->mutex);
  return kern_->wiedergabe_laeuft;
}

void SimulatedAudioSystem::setze_ausgabe_scheitert(std::optional<std::string> text) {
  std::lock_guard lock(kern_->mutex);
  kern_->ausgabe_scheitert = std::move(text);
}

Result<bool> SimulatedAudioSystem::play(std::span<const float> samples, double sample_rate) {
  std::lock_guard lock(kern_->mutex);
  if (samples.empty()) return Result<bool>::failure(ERROR_INVALID_PARAMETER, "No samples");
  if (!std::isfinite(sample_rate) || sample_rate < 1.0) {
    return Result<bool>::failure(ERROR_INVALID_PARAMETER, "Invalid sample rate");
  }
  // Like the real output: the running playback ends before the device opens.
  if (kern_->wiedergabe_laeuft && !kern_->wiedergaben.empty()) kern_->wiedergaben.back().abgebrochen = true;
  kern_->wiedergabe_laeuft = false;
  if (kern_->ausgabe_scheitert) return Result<bool>::failure(ERROR_FILE_NOT_FOUND, *kern_->ausgabe_scheitert);
  kern_->wiedergaben.push_back({std::vector<float>(samples.begin(), samples.end()), sample_rate, false});
  kern_->wiedergabe_laeuft = true;
  return Result<bool>::success(true);
}

void SimulatedAudioSystem::setze_standard_ausgabe(int device) {
  std::lock_guard lock(kern_->mutex);
  kern_->standard_ausgabe = device;
}

int SimulatedAudioSystem::default_output() {
  std::lock_guard lock(kern_->mutex);
  return kern_->standard_ausgabe;
}

// Played out at once: the test reads every frame the device got.
Result<bool> SimulatedAudioSystem::play_blocking(std::span<const float> samples, int sample_rate,
                                                 std::optional<int> device) {
  std::lock_guard lock(kern_->mutex);
  if (sample_rate < 1) return Result<bool>::failure(ERROR_INVALID_PARAMETER, "Invalid sample rate");
  const int geraet = device.value_or(kern_->standard_ausgabe);
  if (geraet < 0 || geraet >= static_cast<int>(kern_->geraete.size()) ||
      kern_->geraete[static_cast<std::size_t>(geraet)].info.max_output_channels < 1) {
    return Result<bool>::failure(ERROR_FILE_NOT_FOUND, "No output device");
  }
  if (kern_->ausgabe_scheitert) return Result<bool>::failure(ERROR_FILE_NOT_FOUND, *kern_->ausgabe_scheitert);
  kern_->wiedergaben.push_back(
      {std::vector<float>(samples.begin(), samples.end()), static_cast<double>(sample_rate), false, geraet});
  return Result<bool>::success(true);
}

// A streamed output that plays only when the test pulls a buffer from it.
class SimAusgabe final : public OutputStream {
 public:
  SimAusgabe(std::shared_ptr<SimulatedAudioSystem::Kern> kern, int channels, OutputCallback callback)
      : kern_(std::move(kern)), channels_(channels), callback_(std::move(callback)) {
    kern_->ausgaben.push_back(this);
  }
  ~SimAusgabe() override { close(); }
  Result<bool> start() override {
    std::lock_guard l(kern_->mutex);
    laeuft_ = !zu_;
    return Result<bool>::success(true);
  }
  Result<bool> stop() override {
    std::lock_guard l(kern_->mutex);
    laeuft_ = false;
    return Result<bool>::success(true);
  }
  Result<bool> close() override {
    std::lock_guard l(kern_->mutex);
    if (zu_) return Result<bool>::success(true);
    zu_ = true;
    laeuft_ = false;
    std::erase(kern_->ausgaben, this);
    return Result<bool>::success(true);
  }
  bool laeuft() const { return laeuft_; }
  int channels() const { return channels_; }
  const OutputCallback& callback() const { return callback_; }

 private:
  std::shared_ptr<SimulatedAudioSystem::Kern> kern_;
  int channels_;
  OutputCallback callback_;
  bool laeuft_ = false;
  bool zu_ = false;
};

Result<std::unique_ptr<OutputStream>> SimulatedAudioSystem::open_output(double sample_rate, int channels,
                                                                        OutputCallback callback) {
  using R = Result<std::unique_ptr<OutputStream>>;
  std::lock_guard lock(kern_->mutex);
  if (!std::isfinite(sample_rate) || sample_rate < 1.0 || channels < 1) {
    return R::failure(ERROR_INVALID_PARAMETER, "Invalid output");
  }
  if (kern_->ausgabe_scheitert) return R::failure(ERROR_FILE_NOT_FOUND, *kern_->ausgabe_scheitert);
  return R::success(std::make_unique<SimAusgabe>(kern_, channels, std::move(callback)));
}

std::optional<std::vector<float>> SimulatedAudioSystem::ausgabe_ziehen(std::size_t frames) {
  OutputCallback rueckruf;
  int kanaele = 0;
  {
    std::lock_guard lock(kern_->mutex);
    for (auto* a : kern_->ausgaben) {
      if (a->laeuft()) {
        rueckruf = a->callback();
        kanaele = a->channels();
        break;
      }
    }
  }
  if (!rueckruf) return std::nullopt;
  std::vector<float> puffer(frames * static_cast<std::size_t>(kanaele), 0.0f);
  // Called outside the lock, as the audio thread would.
  rueckruf(puffer.data(), frames);
  return puffer;
}

int SimulatedAudioSystem::offene_ausgaben() const {
  std::lock_guard lock(kern_->mutex);
  return static_cast<int>(kern_->ausgaben.size());
}

}  // namespace quorvel::platform::audio
