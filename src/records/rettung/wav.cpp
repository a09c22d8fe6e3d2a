#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/atomic_file.h"
#include "core/wav.h"
#include "records/rettung/intern.h"

namespace quorvel::rettung {
namespace {

// The WAV's file, closed on every way out.
class Datei {
 public:
  explicit Datei(const fs::path& pfad) : fd_(::open(pfad.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) throw fs::filesystem_error("wav", pfad, {errno, std::system_category()});
  }
  ~Datei() { ::close(fd_); }
  Datei(const Datei&) = delete;
  Datei& operator=(const Datei&) = delete;

  // Up to `n` bytes from `ab`; fewer at the end of the file.
  std::string lies(std::uint64_t ab, std::size_t n) const {
    std::string out(n, '\0');
    std::size_t da = 0;
    while (da < n) {
      ssize_t k = ::pread(fd_, out.data() + da, n - da, static_cast<off_t>(ab + da));
      if (k < 0 && errno == EINTR) continue;
      if (k < 0) throw std::system_error(errno, std::system_category(), "wav");
      if (k == 0) break;
      da += static_cast<std::size_t>(k);
    }
    out.resize(da);
    return out;
  }

 private:
  int fd_;
};

intern::WavKopf kopf_aus(const Datei& datei) {
  try {
    return wav::kopf([&datei](std::uint64_t ab, std::size_t n) { return datei.lies(ab, n); });
  } catch (const wav::Fehler& e) {
    throw WavFehler(e.what());
  }
}

}  // namespace

std::string _wav_bytes(std::span<const float> audio, int sample_rate) { return wav::pcm16(audio, sample_rate); }

std::optional<fs::path> schreibe_wav(const fs::path& ziel, std::span<const float> audio, int sample_rate) noexcept {
  try {
    if (audio.empty() || sample_rate < 0) return std::nullopt;
    fs::path teil = ziel;
    atomic_file::Options wie;
    wie.partial = teil.replace_extension(".teil");
    wie.mode = 0600;
    if (atomic_file::replace(ziel, _wav_bytes(audio, sample_rate == 0 ? 16000 : sample_rate), wie)) {
      return std::nullopt;
    }
    return ziel;
  } catch (...) {
    return std::nullopt;
  }
}

namespace intern {

WavKopf wav_kopf(const fs::path& pfad) { return kopf_aus(Datei(pfad)); }

bool wav_vollstaendig(const fs::path& pfad) noexcept {
  try {
    const Datei datei(pfad);
    const WavKopf k = kopf_aus(datei);
    if (k.kanaele != 1 || k.breite != 2 || k.rate <= 0 || k.frames == 0) return false;
    return datei.lies(k.daten_ab + (k.frames - 1) * 2, 2).size() == 2;
  } catch (...) {
    return false;
  }
}

std::vector<float> wav_samples(const fs::path& pfad, const WavKopf& kopf) {
  const Datei datei(pfad);
  const std::uint64_t bytes = kopf.frames * static_cast<std::uint64_t>(kopf.kanaele * kopf.breite);
  const std::string roh = datei.lies(kopf.daten_ab, static_cast<std::size_t>(bytes));
  std::vector<float> out(roh.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    std::int16_t v;
    std::memcpy(&v, roh.data() + 2 * i, 2);
    out[i] = static_cast<float>(v) / 32768.0f;
  }
  return out;
}

}  // namespace intern
}  // namespace quorvel::rettung
