#include "sessions/audio/sitzung_spieler/spieler.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "platform/audio_device.h"

namespace quorvel::sitzung_spieler {

Spieler::Spieler(std::filesystem::path pfad, SpielerOptionen optionen)
    : pfad_(std::move(pfad)), gemischt_(optionen.gemischt), auf_ende_(std::move(optionen.auf_ende)) {
  if (optionen.oeffnen) {
    datei_ = optionen.oeffnen(pfad_);
  } else {
    auto f = std::make_unique<std::ifstream>(pfad_, std::ios::binary);
    if (!*f) throw std::system_error(errno ? errno : ENOENT, std::generic_category(), "Aufnahme öffnen");
    datei_ = std::move(f);
  }
  try {
    kopf_ = lies_kopf(*datei_);
  } catch (...) {
    datei_.reset();
    throw;
  }
  ausgabe_ = optionen.ausgabe ? std::move(optionen.ausgabe) : ausgabe_echt();
}

Spieler::~Spieler() { stop(); }

void Spieler::start() {
  std::lock_guard l(strom_lock_);
  if (strom_) return;
  // Kept before it starts: after a failed start, stop still closes it.
  strom_ = ausgabe_(static_cast<int>(kopf_.rate), [this](float* ziel, std::size_t n) { _fuelle(ziel, n); });
  if (strom_) strom_->start();
}

void Spieler::weiter() {
  {
    std::lock_guard l(schloss_);
    if (zu_ende_) {
      ort_ = 0;
      zu_ende_ = false;
      kurz_ = false;
    }
  }
  pause_ = false;
}

void Spieler::springe(double anteil) {
  std::lock_guard l(schloss_);
  const double a = std::clamp(anteil, 0.0, 1.0);
  ort_ = static_cast<std::int64_t>(a * static_cast<double>(kopf_.rahmen));
  zu_ende_ = false;
  kurz_ = false;
}

void Spieler::stop() {
  std::unique_ptr<AusgabeStrom> strom;
  {
    std::lock_guard l(strom_lock_);
    strom = std::move(strom_);
  }
  if (strom) {
    try {
      strom->stop();
    } catch (...) {
      // a device that fails to stop is closed all the same
    }
    try {
      strom->close();
    } catch (...) {
      // nothing more to do for it
    }
  }
  std::lock_guard l(schloss_);
  datei_.reset();
}

std::vector<float> Spieler::lies_stereo(std::size_t n) {
  std::vector<float> raus(n * 2, 0.0f);
  bool ende;
  {
    std::lock_guard l(schloss_);
    if (pause_ || zu_ende_ || !datei_) return raus;
    const std::int64_t ort = ort_;
    const auto da = std::min<std::int64_t>(static_cast<std::int64_t>(n), kopf_.rahmen - ort);
    if (da > 0) {
      std::string roh(static_cast<std::size_t>(da * kopf_.block), '\0');
      datei_->clear();
      datei_->seekg(static_cast<std::streamoff>(kopf_.anfang + ort * kopf_.block));
      if (datei_->bad() || datei_->fail()) throw std::system_error(EIO, std::generic_category(), "Aufnahme lesen");
      datei_->read(roh.data(), static_cast<std::streamsize>(roh.size()));
      if (datei_->bad()) throw std::system_error(EIO, std::generic_category(), "Aufnahme lesen");
      roh.resize(static_cast<std::size_t>(datei_->gcount()));
      const auto x = als_zahlen(roh, kopf_);
      const auto k = static_cast<std::size_t>(kopf_.kanaele);
      const std::size_t m = x.size() / k;
      for (std::size_t f = 0; f < m; ++f) {
        if (gemischt_ && k >= 2) {
          raus[2 * f] = x[f * k];
          raus[2 * f + 1] = x[f * k + 1];
        } else {
          float s = 0.0f;
          for (std::size_t c = 0; c < k; ++c) s += x[f * k + c];
          raus[2 * f] = raus[2 * f + 1] = std::clamp(s, -1.0f, 1.0f);
        }
      }
      ort_ = ort + static_cast<std::int64_t>(m);
      // A file cut short: nothing more to decode although the header
      // promises frames. Playback ends there instead of playing silence
      // for ever.
      if (m == 0) kurz_ = true;
    }
    ende = ort_ >= kopf_.rahmen || kurz_;
    if (ende) zu_ende_ = true;
  }
  if (ende && auf_ende_) auf_ende_();
  return raus;
}

std::vector<float> Spieler::lies(std::size_t n) {
  const auto st = lies_stereo(n);
  std::vector<float> raus(n);
  for (std::size_t i = 0; i < n; ++i) raus[i] = (st[2 * i] + st[2 * i + 1]) / 2.0f;
  return raus;
}

void Spieler::_fuelle(float* ziel, std::size_t rahmen) noexcept {
  try {
    const auto x = lies_stereo(rahmen);
    std::copy(x.begin(), x.end(), ziel);
  } catch (...) {
    // A read error is one silent buffer; the next one tries again.
    std::fill(ziel, ziel + 2 * rahmen, 0.0f);
  }
}

double Spieler::dauer_s() const {
  return kopf_.rate > 0 ? static_cast<double>(kopf_.rahmen) / static_cast<double>(kopf_.rate) : 0.0;
}

double Spieler::anteil() const {
  if (kopf_.rahmen == 0) return 0.0;
  return std::min(1.0, static_cast<double>(ort_.load()) / static_cast<double>(kopf_.rahmen));
}

std::unique_ptr<Spieler> fuer_aufnahme(const std::filesystem::path& datei, const std::filesystem::path& erkennung,
                                       bool gemischt, SpielerOptionen optionen) {
  std::string name = datei.string();
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  const bool wav = name.size() >= 4 && name.compare(name.size() - 4, 4, ".wav") == 0;
  if (wav || erkennung.empty()) {
    optionen.gemischt = gemischt;
    return std::make_unique<Spieler>(datei, std::move(optionen));
  }
  optionen.gemischt = false;
  return std::make_unique<Spieler>(erkennung, std::move(optionen));
}

namespace {

class Strom final : public AusgabeStrom {
 public:
  explicit Strom(std::unique_ptr<platform::audio::OutputStream> s) : s_(std::move(s)) {}
  void start() override {
    const auto r = s_->start();
    if (!r.ok()) throw std::runtime_error("Ausgabe startet nicht: " + r.error_text);
  }
  void stop() override { s_->stop(); }
  void close() override { s_->close(); }

 private:
  std::unique_ptr<platform::audio::OutputStream> s_;
};

}  // namespace

AusgabeFabrik ausgabe_ueber(std::shared_ptr<platform::audio::AudioSystem> system) {
  return [system](int rate, Fuellen fuelle) -> std::unique_ptr<AusgabeStrom> {
    if (!system) throw std::runtime_error("Ausgabe fehlt");
    auto r = system->open_output(static_cast<double>(rate), 2, std::move(fuelle));
    if (!r.ok()) throw std::runtime_error("Ausgabe geht nicht auf: " + r.error_text);
    return std::make_unique<Strom>(std::move(r.value));
  };
}

AusgabeFabrik ausgabe_echt() {
  return [](int rate, Fuellen fuelle) {
    std::string grund;
    auto system = platform::audio::portaudio_system(&grund);
    if (!system) throw std::runtime_error("Ausgabe fehlt: " + grund);
    return ausgabe_ueber(system)(rate, std::move(fuelle));
  };
}

}  // namespace quorvel::sitzung_spieler
