#include "sessions/roh_lager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/atomic_file.h"
#include "core/json_text.h"
#include "core/schreibsperre.h"
#include "platform/disk_space.h"
#include "sessions/besitzer_kennung.h"

namespace quorvel::roh_lager {
namespace {

using audio::SpeicherFehler;

constexpr int VERSION = 2;
constexpr const char* LEERZEICHEN = " \t\n\r\f\v";

std::string getrimmt(const std::string& s) {
  const auto a = s.find_first_not_of(LEERZEICHEN);
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(LEERZEICHEN) - a + 1);
}

std::system_error os_fehler(const std::string& wo) { return {errno, std::generic_category(), wo}; }

// The session folder and the track folder are the user's alone.
void ordner_anlegen(const std::filesystem::path& ziel) {
  std::filesystem::path bisher;
  for (const auto& teil : ziel.parent_path()) {
    bisher /= teil;
    if (::mkdir(bisher.c_str(), 0700) != 0 && errno != EEXIST) throw os_fehler("Sitzungsordner anlegen");
  }
  if (::mkdir(ziel.c_str(), 0700) != 0) throw os_fehler("Spurordner anlegen");
}

}  // namespace

std::string RohLager::_besitzer(std::string_view owner_key) { return sitzung::besitzer_kennung(owner_key); }

RohLager::RohLager(std::filesystem::path directory, const std::string& owner_key, const Art& art)
    : directory_(std::move(directory)), owner_key_(getrimmt(owner_key)), sample_rate_(art.sample_rate),
      writable_(art.writable) {
  if (owner_key_.empty()) throw SpeicherFehler("Konto fehlt für die Aufnahme");
  if (sample_rate_ <= 0) throw std::invalid_argument("invalid sample rate");
  if (writable_) {
    oeffne_schreibend();
  } else {
    oeffne_lesend();
  }
}

RohLager::~RohLager() {
  if (fd_ >= 0) ::close(fd_);
}

std::string RohLager::kopf_text() const {
  nlohmann::ordered_json kopf;
  kopf["version"] = VERSION;
  kopf["besitzer"] = _besitzer(owner_key_);
  kopf["sample_rate"] = sample_rate_;
  return json_text::dump(kopf);
}

void RohLager::oeffne_schreibend() {
  schreibsperre::pruefen(directory_, "Rohspur");
  ordner_anlegen(directory_);
  atomic_file::Options optionen;
  optionen.partial = directory_ / "meta.tmp";
  optionen.partial_exclusive = true;
  if (const auto ec = atomic_file::replace(directory_ / KOPF, kopf_text(), optionen)) {
    throw std::system_error(ec, "Spurkopf schreiben");
  }
  const auto datei = directory_ / DATEI;
  schreibsperre::pruefen(datei, "Rohspur");
  fd_ = ::open(datei.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd_ < 0) throw os_fehler("Spur anlegen");
}

void RohLager::oeffne_lesend() {
  nlohmann::ordered_json kopf;
  try {
    std::ifstream in(directory_ / KOPF, std::ios::binary);
    if (!in) throw std::system_error(errno ? errno : ENOENT, std::generic_category(), "meta.json fehlt");
    std::stringstream text;
    text << in.rdbuf();
    kopf = json_text::parse(text.str());
  } catch (const std::exception& e) {
    throw SpeicherFehler(std::string("Aufnahme nicht lesbar: ") + e.what());
  }
  nlohmann::ordered_json erwartet = json_text::parse(kopf_text());
  if (!kopf.is_object() || kopf.size() != 3 || !json_text::equal_ignoring_order(kopf, erwartet)) {
    throw SpeicherFehler("Aufnahme gehört zu anderem Konto oder Format");
  }
  const auto datei = directory_ / DATEI;
  fd_ = ::open(datei.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw os_fehler("Spur öffnen");
  struct stat st {};
  if (::fstat(fd_, &st) != 0) throw os_fehler("Spur messen");
  // A value torn by a crash (1 to 3 trailing bytes) is never part of the track.
  count_ = static_cast<std::int64_t>(st.st_size) / 4;
}

std::int64_t RohLager::append(std::span<const float> samples) {
  if (!writable_ || failed_) throw SpeicherFehler("Aufnahmespeicher nicht schreibbar");
  if (samples.empty()) return count_;
  static_assert(sizeof(float) == 4);
  const auto* bytes = reinterpret_cast<const char*>(samples.data());
  const std::size_t n = samples.size() * 4;
  std::unique_lock l(lock_);
  try {
    if (fd_ < 0) throw std::system_error(EBADF, std::generic_category(), "Aufnahmespeicher geschlossen");
    std::error_code ec;
    const std::uint64_t frei = platform::free_bytes(directory_, ec);
    if (ec) throw std::system_error(ec, "freier Platz");
    if (frei < n + MIN_FREI) throw SpeicherFehler("Datenträger fast voll");
    std::size_t fertig = 0;
    while (fertig < n) {
      const ssize_t k = ::write(fd_, bytes + fertig, n - fertig);
      if (k < 0) {
        if (errno == EINTR) continue;
        throw os_fehler("Spur schreiben");
      }
      fertig += static_cast<std::size_t>(k);
    }
    if (::fdatasync(fd_) != 0) throw os_fehler("Spur sichern");
  } catch (const SpeicherFehler&) {
    failed_ = true;
    throw;
  } catch (const std::system_error& e) {
    failed_ = true;
    throw SpeicherFehler(e.what(), e.code());
  }
  count_ += static_cast<std::int64_t>(samples.size());
  return count_;
}

std::vector<float> RohLager::read(std::int64_t start, std::int64_t end) {
  std::shared_lock l(lock_);
  const std::int64_t count = count_;
  start = std::max<std::int64_t>(0, std::min(start, count));
  end = std::max(start, std::min(end, count));
  std::vector<float> raus(static_cast<std::size_t>(end - start));
  if (raus.empty()) return raus;
  if (writable_) throw SpeicherFehler("Zum Lesen eigens öffnen");
  if (fd_ < 0) throw SpeicherFehler("Aufnahmespeicher geschlossen");
  auto* ziel = reinterpret_cast<char*>(raus.data());
  const std::size_t n = raus.size() * 4;
  std::size_t fertig = 0;
  while (fertig < n) {
    const ssize_t k = ::pread(fd_, ziel + fertig, n - fertig, static_cast<off_t>(start * 4 + static_cast<std::int64_t>(fertig)));
    if (k < 0) {
      if (errno == EINTR) continue;
      const std::system_error e = os_fehler("Spur lesen");
      throw SpeicherFehler(e.what(), e.code());
    }
    if (k == 0) throw SpeicherFehler("Tonabschnitt fehlt");
    fertig += static_cast<std::size_t>(k);
  }
  return raus;
}

void RohLager::close() {
  std::unique_lock l(lock_);
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

bool ist_roh(const std::filesystem::path& ordner) {
  std::error_code ec;
  return std::filesystem::is_regular_file(ordner / DATEI, ec);
}

}  // namespace quorvel::roh_lager
