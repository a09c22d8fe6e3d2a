#include "notes/sprachnotizen/nachholen/laufend.h"

#include "core/file_ops.h"
#include "core/os_fehler.h"
#include "notes/sprachnotizen/ablage.h"
#include "notes/sprachnotizen/nachholen/nachholen.h"
#include "notes/sprachnotizen/wav.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace quorvel::sprachnotizen::nachholen {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t KOPF = 44;
constexpr std::string_view NEU = ".neu";

std::error_code letzter() { return {errno, std::generic_category()}; }

[[noreturn]] void fehler(const std::error_code& ec, const fs::path& p) {
  throw core::OsFehler(ec, file_ops::reason(ec, p), "laufend");
}

std::error_code ganz_schreiben(int fd, std::string_view b, std::optional<off_t> an = std::nullopt) {
  std::size_t ab = 0;
  while (ab < b.size()) {
    const ssize_t n = an ? ::pwrite(fd, b.data() + ab, b.size() - ab, *an + static_cast<off_t>(ab))
                         : ::write(fd, b.data() + ab, b.size() - ab);
    if (n < 0) {
      if (errno == EINTR) continue;
      return letzter();
    }
    ab += static_cast<std::size_t>(n);
  }
  return {};
}

bool vorhanden(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

bool endet_mit(const std::string& s, std::string_view ende) { return s.ends_with(ende); }

// A running file's header made to fit its length, the half sample cut; a
// file whose header texts are damaged keeps its bytes.
std::error_code kopf_reparieren(const fs::path& p, std::uint64_t nutzlast) {
  const int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return letzter();
  std::error_code ec;
  char kopf[KOPF];
  const ssize_t n = ::pread(fd, kopf, KOPF, 0);
  if (n < 0) {
    ec = letzter();
  } else if (n == static_cast<ssize_t>(KOPF) && std::string_view(kopf, 4) == "RIFF" &&
             std::string_view(kopf + 36, 4) == "data") {
    ec = ganz_schreiben(fd, wav::wav_kopf(static_cast<std::uint32_t>(nutzlast)), 0);
    if (!ec && ::ftruncate(fd, static_cast<off_t>(KOPF + nutzlast)) != 0) ec = letzter();
  }
  ::close(fd);
  return ec;
}

std::vector<fs::path> eintraege(const fs::path& ordner, std::string_view endung, bool& ok) {
  std::vector<fs::path> aus;
  std::error_code ec;
  fs::directory_iterator it(ordner, ec);
  ok = !ec;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with('.') && endet_mit(name, endung)) aus.push_back(it->path());
  }
  return aus;
}

bool retten(const fs::path& ordner, const fs::path& p) {
  std::error_code ec;
  const auto groesse = fs::file_size(p, ec);
  if (ec) return false;
  const std::uint64_t nutzlast = groesse > KOPF ? ((groesse - KOPF) & ~std::uint64_t{1}) : 0;
  if (nutzlast == 0) {
    (void)file_ops::remove(p);
    return false;
  }
  if (nutzlast > 0xffffffffu - 36) return false;  // outside the format; left for the user
  if (kopf_reparieren(p, nutzlast)) return false;
  const std::string laufend_name = p.filename().string();
  const std::string name = laufend_name.substr(0, laufend_name.size() - LAUFEND.size() - 1);
  const std::string zeit = zeit_aus_namen(name).value_or(ablage::jetzt_iso());
  fs::path ziel = ordner / name;
  if (vorhanden(ziel) || vorhanden(ordner / mit_suffix(name, IN_ARBEIT))) ziel = ordner / freier_name(ordner, zeit);
  return !file_ops::rename_no_replace(p, ziel);
}

}  // namespace

Laufendsicherung::Laufendsicherung(fs::path ordner, std::shared_ptr<const hoeren::Aufnahmeteile> teile,
                                   const std::optional<std::string>& iso)
    : ordner_(std::move(ordner)), teile_(std::move(teile)) {
  if (auto ec = file_ops::create_directories(ordner_)) fehler(ec, ordner_);
  iso_ = iso && !iso->empty() ? *iso : ablage::jetzt_iso();
  name_ = freier_name(ordner_, iso_);
  pfad_ = ordner_ / mit_suffix(name_, LAUFEND);
  fd_ = ::open(pfad_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd_ < 0) fehler(letzter(), pfad_);
  if (auto ec = ganz_schreiben(fd_, wav::wav_kopf(0))) {
    zu();
    fehler(ec, pfad_);
  }
}

Laufendsicherung::~Laufendsicherung() { zu(); }

std::uint64_t Laufendsicherung::bytes() const {
  std::lock_guard lock(lock_);
  return bytes_;
}

void Laufendsicherung::zu() {
  const int fd = fd_;
  fd_ = -1;
  if (fd >= 0) ::close(fd);
}

std::size_t Laufendsicherung::nachziehen() {
  std::lock_guard lock(lock_);
  if (fd_ < 0 || !teile_) return 0;
  const auto neu = teile_->ab(n_);
  if (neu.empty()) return 0;
  // Counted before writing: blocks of a failed write are not tried again,
  // the finished recording is written whole from its samples anyway.
  n_ += neu.size();
  std::string pcm;
  for (const auto& block : neu) wav::pcm_anfuegen(pcm, *block);
  if (bytes_ + pcm.size() > 0xffffffffu - 36) {
    fehler(std::make_error_code(std::errc::file_too_large), pfad_);
  }
  if (::lseek(fd_, 0, SEEK_END) < 0) fehler(letzter(), pfad_);
  if (auto ec = ganz_schreiben(fd_, pcm)) fehler(ec, pfad_);
  bytes_ += pcm.size();
  if (auto ec = ganz_schreiben(fd_, wav::wav_kopf(static_cast<std::uint32_t>(bytes_)), 0)) fehler(ec, pfad_);
  if (::fsync(fd_) != 0) fehler(letzter(), pfad_);
  return pcm.size();
}

fs::path Laufendsicherung::abschliessen(std::span<const float> audio) {
  std::lock_guard lock(lock_);
  zu();
  const fs::path fertig = pfad_.string() + std::string(NEU);
  if (vorhanden(fertig)) {
    if (auto ec = file_ops::remove(fertig)) fehler(ec, fertig);
  }
  wav::schreibe_wav(fertig, audio, wav::ABTASTRATE);
  if (auto ec = file_ops::rename(fertig, pfad_)) fehler(ec, pfad_);
  fs::path ziel = ordner_ / name_;
  if (vorhanden(ziel)) ziel = ordner_ / freier_name(ordner_, iso_);
  if (auto ec = file_ops::rename_no_replace(pfad_, ziel)) fehler(ec, ziel);
  return ziel;
}

void Laufendsicherung::verwerfen() {
  std::lock_guard lock(lock_);
  zu();
  (void)file_ops::remove(pfad_);
}

void Laufendsicherung::liegen_lassen() {
  std::lock_guard lock(lock_);
  zu();
}

int laufende_retten(const fs::path& unverarbeitet) {
  try {
    bool ok = false;
    const std::string neu_endung = ".wav." + std::string(LAUFEND) + std::string(NEU);
    for (const auto& p : eintraege(unverarbeitet, neu_endung, ok)) {
      const std::string s = p.string();
      (void)file_ops::rename(p, s.substr(0, s.size() - NEU.size()));
    }
    if (!ok) return 0;
    const auto laufende = eintraege(unverarbeitet, ".wav." + std::string(LAUFEND), ok);
    if (!ok) return 0;
    int gerettet = 0;
    for (const auto& p : laufende) {
      if (retten(unverarbeitet, p)) ++gerettet;
    }
    return gerettet;
  } catch (const std::system_error&) {
    return 0;
  }
}

}  // namespace quorvel::sprachnotizen::nachholen
