#include "platform/audio_simulated.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <thread>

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

// A token repeats as a run of 6 positive samples and one negative one, its
// bytes' bits as sign pairs (1: +-, 0: -+) and 6 negative samples. Data never
// holds more than two equal signs in a row, so the runs of six frame it.
namespace {

constexpr std::size_t RAHMEN = 6;

std::size_t wort_periode(const std::string& wort) { return 2 * RAHMEN + 1 + 16 * wort.size(); }

double amplitude_von(double db) { return db <= -200.0 ? 0.0 : std::pow(10.0, db / 20.0); }

}  // namespace

float SimSchritt::wort_probe(const std::string& wort, double db, std::size_t k) {
  const auto a = static_cast<float>(amplitude_von(db));
  if (wort.empty()) return 0.0f;
  const std::size_t i = k % wort_periode(wort);
  if (i < RAHMEN) return a;
  if (i == RAHMEN) return -a;
  const std::size_t d = i - RAHMEN - 1;
  if (d >= 16 * wort.size()) return -a;
  const auto byte = static_cast<unsigned char>(wort[d / 16]);
  const bool bit = (byte >> (7 - (d % 16) / 2)) & 1U;
  const bool erste = d % 2 == 0;
  return (bit == erste) ? a : -a;
}

std::vector<std::string> SimSchritt::woerter(std::span<const float> audio) {
  std::vector<std::string> aus;
  const std::size_t n = audio.size();
  auto zeichen = [&](std::size_t i) { return audio[i] > 0.0f ? 1 : (audio[i] < 0.0f ? -1 : 0); };
  std::size_t letztes_ende = static_cast<std::size_t>(-1);
  std::size_t i = 0;
  while (i < n) {
    // A run of exactly six positives, then a negative.
    if (zeichen(i) != 1 || (i > 0 && zeichen(i - 1) == 1)) {
      ++i;
      continue;
    }
    std::size_t lauf = 0;
    while (i + lauf < n && zeichen(i + lauf) == 1) ++lauf;
    const std::size_t start = i;
    i += lauf;
    if (lauf != RAHMEN || i >= n || zeichen(i) != -1) continue;
    std::size_t p = i + 1;
    std::string wort;
    unsigned byte = 0;
    int bits = 0;
    bool fertig = false;
    while (p + 1 < n) {
      const int x = zeichen(p), y = zeichen(p + 1);
      if (x == -1 && y == -1) {
        std::size_t minus = 0;
        while (minus < RAHMEN && p + minus < n && zeichen(p + minus) == -1) ++minus;
        fertig = minus == RAHMEN && bits == 0 && !wort.empty();
        p += minus;
        break;
      }
      if (x == 0 || y == 0 || x == y) break;
      byte = (byte << 1) | (x == 1 ? 1U : 0U);
      if (++bits == 8) {
        wort.push_back(static_cast<char>(byte));
        byte = 0;
        bits = 0;
      }
      p += 2;
    }
    if (!fertig) continue;
    // The next repetition follows at once: the same utterance.
    if (!(start == letztes_ende && !aus.empty() && aus.back() == wort)) aus.push_back(wort);
    letztes_ende = p;
    i = p;
  }
  return aus;
}

SimSchritt SimSchritt::pegel(double db, std::size_t bloecke) {
  SimSchritt s;
  s.db = db;
  s.bloecke = bloecke;
  return s;
}

SimSchritt SimSchritt::sprechen(std::string wort, double db, std::size_t bloecke) {
  SimSchritt s = pegel(db, bloecke);
  s.wort = std::move(wort);
  return s;
}

SimSchritt SimSchritt::aus(SimQuelle quelle, std::size_t bloecke) {
  SimSchritt s;
  s.quelle = std::move(quelle);
  s.bloecke = bloecke;
  return s;
}

namespace {

// The frames a step lasts at a stream's rate and block size.
std::size_t schritt_frames(const SimSchritt& s, double rate, std::size_t block) {
  if (s.bloecke == 0 && s.quelle && s.quelle->art == SimQuelle::Art::Wav) {
    const std::size_t wav_frames = s.quelle->wav.size() / static_cast<std::size_t>(std::max(1, s.quelle->wav_kanaele));
    const auto frames = static_cast<std::size_t>(
        std::ceil(static_cast<double>(wav_frames) * rate / std::max(1, s.quelle->wav_rate)));
    return (frames + block - 1) / block * block;
  }
  return s.bloecke * block;
}

// The sample of a script at frame `k` of its stream: a level is a square
// wave at its peak, so the speech gate hears exactly that level.
float skript_probe(const std::vector<SimSchritt>& skript, std::size_t k, int kanal, double rate, std::size_t block) {
  std::size_t anfang = 0;
  for (const SimSchritt& s : skript) {
    const std::size_t lang = schritt_frames(s, rate, block);
    if (k < anfang + lang) {
      const std::size_t i = k - anfang;
      if (s.quelle) return s.quelle->probe(i, kanal, rate);
      if (!s.wort.empty()) return SimSchritt::wort_probe(s.wort, s.db, i);
      const auto a = static_cast<float>(amplitude_von(s.db));
      return i % 2 == 0 ? a : -a;
    }
    anfang += lang;
  }
  return 0.0f;
}

}  // namespace

// The callback thread of one stream: it delivers the blocks `liefern` asks
// for, one at a time, and says when each is through.
struct SimFaden {
  std::mutex m;
  std::condition_variable cv;
  std::size_t auftraege = 0;  // blocks asked for and not yet through
  std::size_t geliefert = 0;  // blocks that reached the callback
  bool im_rueckruf = false;
  bool ende = false;
  std::thread faden;
};

class SimStream final : public InputStream {
 public:
  SimStream(std::shared_ptr<SimulatedAudioSystem::Kern> kern, int device, int channels,
            double rate, BlockCallback callback, std::function<void()> finished = {})
      : kern_(std::move(kern)), device_(device), channels_(channels), rate_(rate),
        callback_(std::move(callback)), finished_(std::move(finished)) {
    kern_->streams.push_back(this);
  }
  ~SimStream() override {
    std::shared_ptr<SimFaden> f;
    {
      std::lock_guard lock(kern_->mutex);
      f = faden_;
    }
    faden_beenden(f);
    std::lock_guard lock(kern_->mutex);
    std::erase(kern_->streams, this);
  }

  Result<bool> start() override {
    std::lock_guard lock(kern_->mutex);
    const SimGeraet& g = kern_->geraete[static_cast<std::size_t>(device_)];
    if (closed_) return fail("Stream is closed");
    if (g.starten_scheitert) return fail(*g.starten_scheitert);
    started_ = true;
    if (g.eigener_faden && !faden_) {
      faden_ = std::make_shared<SimFaden>();
      faden_->faden = std::thread([this, f = faden_] { lauf(*f); });
    }
    return Result<bool>::success(true);
  }
  Result<bool> stop() override {
    std::shared_ptr<SimFaden> f;
    {
      std::lock_guard lock(kern_->mutex);
      if (lost_) return fail("Device unavailable");
      started_ = false;
      f = faden_;
    }
    rueckruf_abwarten(f);
    return Result<bool>::success(true);
  }
  Result<bool> close() override {
    std::shared_ptr<SimFaden> f;
    {
      std::lock_guard lock(kern_->mutex);
      closed_ = true;
      started_ = false;
      f = faden_;
    }
    rueckruf_abwarten(f);
    return Result<bool>::success(true);
  }
  bool active() const override {
    std::lock_guard lock(kern_->mutex);
    return started_ && !lost_ && !closed_;
  }
  double actual_sample_rate() const override { return rate_; }
  std::optional<int> device_index() const override { return device_; }

  bool geschlossen() const { return closed_; }
  // Called with the system's mutex held; none for a stream delivering on the
  // caller's thread.
  std::shared_ptr<SimFaden> faden() const { return faden_; }

  // Called with the system's mutex held.
  bool deliver() {
    const Schritt was = bauen();
    if (was == Schritt::Weg) {
      try {
        if (finished_) finished_();
      } catch (...) {
      }
    }
    if (was != Schritt::Block) return false;
    callback_(buffer_.data(), frames_, kanaele_, flags_);
    return true;
  }

 private:
  enum class Schritt { Nichts, Block, Weg };

  static Result<bool> fail(const std::string& text) {
    return Result<bool>::failure(ERROR_INVALID_PARAMETER, text);
  }

  // The next block into buffer_, with the system's mutex held.
  Schritt bauen() {
    if (!started_ || lost_ || closed_) return Schritt::Nichts;
    const SimGeraet& g = kern_->geraete[static_cast<std::size_t>(device_)];
    if (pumps_++ < g.erste_bloecke_still) return Schritt::Nichts;
    if (g.weg_nach_bloecken && blocks_ >= *g.weg_nach_bloecken) {
      lost_ = true;
      return Schritt::Weg;
    }
    const std::size_t frames = std::max<std::size_t>(1, g.block_frames);
    const int ch = g.liefer_kanaele > 0 ? g.liefer_kanaele : channels_;
    buffer_.resize(frames * static_cast<std::size_t>(ch));
    for (std::size_t f = 0; f < frames; ++f) {
      for (int c = 0; c < ch; ++c) {
        buffer_[f * static_cast<std::size_t>(ch) + static_cast<std::size_t>(c)] =
            g.skript.empty() ? g.quelle.probe(frame_ + f, c, rate_)
                             : skript_probe(g.skript, frame_ + f, c, rate_, frames);
      }
    }
    flags_ = {};
    flags_.input_overflow = std::find(g.overflow_bloecke.begin(), g.overflow_bloecke.end(),
                                      blocks_) != g.overflow_bloecke.end();
    frames_ = frames;
    kanaele_ = ch;
    frame_ += frames;
    ++blocks_;
    return Schritt::Block;
  }

  // The stream's own thread: the callback runs outside the system's mutex,
  // as a driver's does; buffer_ is this thread's alone.
  void lauf(SimFaden& f) {
    for (;;) {
      {
        std::unique_lock l(f.m);
        f.cv.wait(l, [&] { return f.auftraege > 0 || f.ende; });
        if (f.ende) return;
        f.im_rueckruf = true;
      }
      Schritt was;
      {
        std::lock_guard lock(kern_->mutex);
        was = bauen();
      }
      try {
        if (was == Schritt::Block) callback_(buffer_.data(), frames_, kanaele_, flags_);
        if (was == Schritt::Weg && finished_) finished_();
      } catch (...) {
      }
      std::lock_guard l(f.m);
      f.im_rueckruf = false;
      --f.auftraege;
      if (was == Schritt::Block) ++f.geliefert;
      f.cv.notify_all();
    }
  }

  // Like a driver's stop: a callback under way ends first, unless this is
  // that very callback.
  static void rueckruf_abwarten(const std::shared_ptr<SimFaden>& f) {
    if (!f || f->faden.get_id() == std::this_thread::get_id()) return;
    std::unique_lock l(f->m);
    f->cv.wait(l, [&] { return !f->im_rueckruf; });
  }

  static void faden_beenden(const std::shared_ptr<SimFaden>& f) {
    if (!f) return;
    {
      std::lock_guard l(f->m);
      f->ende = true;
      f->cv.notify_all();
    }
    if (f->faden.get_id() == std::this_thread::get_id()) {
      f->faden.detach();  // dropped from its own callback: it touches nothing of ours again
    } else if (f->faden.joinable()) {
      f->faden.join();
    }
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
  std::size_t frames_ = 0;
  int kanaele_ = 1;
  StatusFlags flags_;
  std::shared_ptr<SimFaden> faden_;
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
  std::size_t delivered = 0;
  for (std::size_t i = 0; i < bloecke; ++i) {
    // Threads of their own take their block outside the mutex; the next
    // block waits until every stream is through with this one.
    std::vector<std::pair<std::shared_ptr<SimFaden>, std::size_t>> gefaedelt;
    {
      std::lock_guard lock(kern_->mutex);
      for (SimStream* s : kern_->streams) {
        if (auto f = s->faden()) {
          std::lock_guard l(f->m);
          if (f->ende) continue;
          ++f->auftraege;
          f->cv.notify_all();
          gefaedelt.emplace_back(f, f->geliefert);
        } else {
          delivered += s->deliver() ? 1 : 0;
        }
      }
    }
    for (auto& [f, vorher] : gefaedelt) {
      std::unique_lock l(f->m);
      f->cv.wait(l, [&] { return f->auftraege == 0 || f->ende; });
      delivered += f->geliefert - vorher;
    }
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
