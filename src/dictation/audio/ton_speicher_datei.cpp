#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>

#include "core/atomic_file.h"
#include "core/json_text.h"
#include "core/schreibsperre.h"
#include "dictation/audio/ton_speicher.h"
#include "platform/data_protection.h"

namespace quorvel::audio {
namespace {

namespace fs = std::filesystem;
using platform::dpapi::Bytes;

constexpr char MAGIC[4] = {'Q', 'R', 'A', '1'};
constexpr std::size_t KOPF = 4 + 8 + 4;  // magic, start sample, sealed length
constexpr std::size_t MAX_ABSCHNITT_BYTES = 8'388'608;
// Binds the seal to this kind of file as well as to the owner.
constexpr std::string_view ETIKETT = "quorvel-ton-v1";

void le_schreiben(std::uint8_t* p, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint64_t le_lesen(const std::uint8_t* p, int n) {
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

struct Abschnitt {
  std::int64_t start;
  std::int64_t laenge;
  std::size_t offset;  // of the record in audio.bin
};

class DateiTonSpeicher final : public TonSpeicher {
 public:
  DateiTonSpeicher(fs::path ordner, std::string konto, int sr, TonSpeicherArt art)
      : ordner_(std::move(ordner)), konto_(std::move(konto)), sr_(sr), art_(art) {
    if (konto_.empty()) throw SpeicherFehler("Konto fehlt für geschützte Aufnahme");
    if (sr_ <= 0) throw std::invalid_argument("invalid sample rate");
    entropie_ = konto_ + std::string(ETIKETT);
    klar_.budget = art_.klar_max_bytes;
    art_.writable ? anlegen() : oeffnen();
  }
  ~DateiTonSpeicher() override {
    if (fd_ >= 0) ::close(fd_);
  }

  bool writable() const override { return art_.writable && !fehlgeschlagen_; }
  std::int64_t size() const override {
    std::lock_guard l(m_);
    return anzahl_;
  }

  void append(std::span<const float> samples, bool sync) override {
    if (samples.size_bytes() > MAX_ABSCHNITT_BYTES) throw std::invalid_argument("audio record too large");
    std::unique_lock l(m_);
    if (!art_.writable || fehlgeschlagen_ || fd_ < 0) {
      throw SpeicherFehler("Aufnahmespeicher nicht schreibbar");
    }
    try {
      const Bytes versiegelt = siegeln(samples);
      std::vector<std::uint8_t> satz(KOPF + versiegelt.size());
      std::memcpy(satz.data(), MAGIC, 4);
      le_schreiben(satz.data() + 4, static_cast<std::uint64_t>(anzahl_), 8);
      le_schreiben(satz.data() + 12, versiegelt.size(), 4);
      std::copy(versiegelt.begin(), versiegelt.end(), satz.begin() + KOPF);
      schreiben(satz);
      abschnitte_.push_back({anzahl_, static_cast<std::int64_t>(samples.size()), ende_});
      klar_merken(anzahl_, samples);
      ende_ += satz.size();
      anzahl_ += static_cast<std::int64_t>(samples.size());
      offen_ = true;
    } catch (const SpeicherFehler&) {
      fehlgeschlagen_ = true;
      throw;
    } catch (const std::exception& e) {
      fehlgeschlagen_ = true;
      throw SpeicherFehler(e.what());
    }
    l.unlock();
    if (sync) sichern();
  }

  void sichern() override {
    int fd;
    {
      std::lock_guard l(m_);
      if (!art_.writable || fd_ < 0) return;
      fd = fd_;
      offen_ = false;
    }
    // No lock over the flush, so a concurrent append never waits for it.
    if (::fdatasync(fd) != 0) {
      throw SpeicherFehler(std::string("Aufnahmespeicher nicht gesichert: ") + std::strerror(errno));
    }
  }

  void close() override {
    bool offen;
    {
      std::lock_guard l(m_);
      offen = art_.writable && offen_ && fd_ >= 0;
    }
    if (offen) {
      try {
        sichern();
      } catch (const SpeicherFehler&) {
      }
    }
    std::lock_guard l(m_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    klar_ = KlarKopie{{}, 0, klar_.budget};
  }

  std::vector<float> read(std::int64_t ab, std::int64_t bis) override {
    if (bis - ab > 60LL * sr_) throw SpeicherFehler("Ton nur abschnittsweise lesen");
    std::lock_guard l(m_);
    ab = std::clamp<std::int64_t>(ab, 0, anzahl_);
    bis = std::clamp<std::int64_t>(bis, ab, anzahl_);
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(bis - ab));
    for (const Abschnitt& a : abschnitte_) {
      const std::int64_t von = std::max(ab, a.start), zu = std::min(bis, a.start + a.laenge);
      if (von >= zu) continue;
      const auto teil = abschnitt_lesen(a);
      out.insert(out.end(), teil->begin() + (von - a.start), teil->begin() + (zu - a.start));
    }
    return out;
  }

  KlarKopie klar_abgeben() override {
    std::lock_guard l(m_);
    KlarKopie out = std::move(klar_);
    klar_ = KlarKopie{{}, 0, out.budget};
    return out;
  }

  void klar_uebernehmen(KlarKopie kopie) override {
    std::lock_guard l(m_);
    for (auto& [start, ton] : kopie.abschnitte) {
      const bool passt = std::any_of(abschnitte_.begin(), abschnitte_.end(), [&](const Abschnitt& a) {
        return a.start == start && a.laenge == static_cast<std::int64_t>(ton->size());
      });
      if (!passt) continue;
      klar_.abschnitte.emplace_back(start, ton);
      klar_.bytes += ton->size() * sizeof(float);
    }
  }

  void klar_freigeben() override {
    std::lock_guard l(m_);
    klar_ = KlarKopie{{}, 0, klar_.budget};
  }

 private:
  fs::path meta() const { return ordner_ / "meta.json"; }
  fs::path audio() const { return ordner_ / "audio.bin"; }

  nlohmann::ordered_json kopf() const {
    return {{"version", 1}, {"owner_key", konto_}, {"sample_rate", sr_}};
  }

  void anlegen() {
    schreibsperre::pruefen(ordner_);
    std::error_code ec;
    if (!fs::create_directories(ordner_, ec)) {
      throw SpeicherFehler("Aufnahmespeicher nicht anlegbar",
                           ec ? ec : std::make_error_code(std::errc::file_exists));
    }
    if (auto err = atomic_file::replace(meta(), json_text::dump(kopf()))) {
      throw SpeicherFehler("Aufnahmespeicher nicht anlegbar", err);
    }
    schreibsperre::pruefen(audio());
    fd_ = ::open(audio().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ < 0) throw SpeicherFehler("Aufnahmespeicher nicht anlegbar", {errno, std::generic_category()});
  }

  void oeffnen() {
    std::ifstream in(meta(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bool passt = false;
    try {
      passt = !text.empty() && json_text::equal_ignoring_order(json_text::parse(text), kopf());
    } catch (...) {
    }
    if (!passt) throw SpeicherFehler("Aufnahme gehört zu anderem Konto oder Format");
    std::ifstream bin(audio(), std::ios::binary);
    for (std::size_t pos = 0;;) {
      std::int64_t start = 0;
      Bytes versiegelt;
      if (!satz_lesen(bin, pos, start, versiegelt) || start != anzahl_) break;  // end or torn record
      const auto ton = entsiegeln(versiegelt);
      abschnitte_.push_back({start, static_cast<std::int64_t>(ton->size()), pos});
      anzahl_ += static_cast<std::int64_t>(ton->size());
      pos += KOPF + versiegelt.size();
    }
  }

  Bytes siegeln(std::span<const float> samples) const {
    std::vector<std::uint8_t> roh(samples.size_bytes());
    for (std::size_t i = 0; i < samples.size(); ++i) {
      std::uint32_t bits;
      std::memcpy(&bits, &samples[i], 4);
      le_schreiben(roh.data() + 4 * i, bits, 4);
    }
    Bytes out;
    for (int versuch = 0; versuch < 5; ++versuch) {
      auto r = platform::dpapi::protect(roh, platform::dpapi::as_bytes(entropie_));
      if (r.ok()) return std::move(r.value);
      ::usleep(20000);
    }
    throw SpeicherFehler("Verschlüsselung fehlgeschlagen");
  }

  void schreiben(const std::vector<std::uint8_t>& satz) {
    std::size_t geschrieben = 0;
    while (geschrieben < satz.size()) {
      const ssize_t n = ::write(fd_, satz.data() + geschrieben, satz.size() - geschrieben);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw SpeicherFehler("Aufnahmespeicher nicht schreibbar", {errno, std::generic_category()});
      geschrieben += static_cast<std::size_t>(n);
    }
  }

  void klar_merken(std::int64_t start, std::span<const float> samples) {
    if (klar_.budget == 0) return;
    klar_.abschnitte.emplace_back(start,
                                  std::make_shared<const std::vector<float>>(samples.begin(), samples.end()));
    klar_.bytes += samples.size_bytes();
    while (klar_.bytes > klar_.budget && !klar_.abschnitte.empty()) {
      klar_.bytes -= klar_.abschnitte.front().second->size() * sizeof(float);
      klar_.abschnitte.erase(klar_.abschnitte.begin());
    }
  }

  // Served from the plain copy when it holds the section, else unsealed.
  std::shared_ptr<const std::vector<float>> abschnitt_lesen(const Abschnitt& a) {
    for (const auto& [start, ton] : klar_.abschnitte) {
      if (start == a.start && static_cast<std::int64_t>(ton->size()) == a.laenge) return ton;
    }
    std::ifstream bin(audio(), std::ios::binary);
    std::int64_t start = 0;
    Bytes versiegelt;
    if (!satz_lesen(bin, a.offset, start, versiegelt) || start != a.start) {
      throw SpeicherFehler("Aufnahmespeicher beschädigt");
    }
    return entsiegeln(versiegelt);
  }

  static bool satz_lesen(std::ifstream& bin, std::size_t offset, std::int64_t& start, Bytes& versiegelt) {
    std::uint8_t kopf[KOPF];
    bin.clear();
    bin.seekg(static_cast<std::streamoff>(offset));
    if (!bin.read(reinterpret_cast<char*>(kopf), KOPF) || std::memcmp(kopf, MAGIC, 4) != 0) return false;
    start = static_cast<std::int64_t>(le_lesen(kopf + 4, 8));
    versiegelt.resize(le_lesen(kopf + 12, 4));
    return static_cast<bool>(bin.read(reinterpret_cast<char*>(versiegelt.data()),
                                      static_cast<std::streamsize>(versiegelt.size())));
  }

  std::shared_ptr<const std::vector<float>> entsiegeln(const Bytes& versiegelt) const {
    auto r = platform::dpapi::unprotect(versiegelt, platform::dpapi::as_bytes(entropie_));
    if (!r.ok()) throw SpeicherFehler("Aufnahme gehört zu anderem Konto oder Format");
    auto out = std::make_shared<std::vector<float>>(r.value.size() / 4);
    for (std::size_t i = 0; i < out->size(); ++i) {
      const auto bits = static_cast<std::uint32_t>(le_lesen(r.value.data() + 4 * i, 4));
      std::memcpy(&(*out)[i], &bits, 4);
    }
    return out;
  }

  fs::path ordner_;
  std::string konto_;
  std::string entropie_;
  int sr_;
  TonSpeicherArt art_;
  mutable std::mutex m_;
  int fd_ = -1;
  bool fehlgeschlagen_ = false;
  bool offen_ = false;  // appended data not yet forced
  std::int64_t anzahl_ = 0;
  std::size_t ende_ = 0;
  std::vector<Abschnitt> abschnitte_;
  KlarKopie klar_;
};

}  // namespace

std::shared_ptr<TonSpeicher> datei_ton_speicher(const fs::path& ordner, const std::string& konto,
                                                int sample_rate, TonSpeicherArt art) {
  return std::make_shared<DateiTonSpeicher>(ordner, konto, sample_rate, art);
}

}  // namespace quorvel::audio
