#include <fcntl.h>
#include <sqlite3.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/crypto_store.h"
#include "dictation/audio/ton_archiv.h"

namespace quorvel::aufnahme_speicher {
namespace {

namespace fs = std::filesystem;

std::mutex naht_lock;
ArchivNaht& naht_roh() {
  static ArchivNaht n;
  return n;
}
// A copy, so a test may swap the seams while a writer runs.
ArchivNaht naht() {
  std::lock_guard l(naht_lock);
  return naht_roh();
}

int erzwingen(int fd) {
  const auto f = naht().fsync;
  return f ? f(fd) : ::fsync(fd);
}

// Forces the file at `pfad` through a descriptor of its own.
void pfad_erzwingen(const fs::path& pfad) {
  const int fd = ::open(pfad.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), pfad.filename().string());
  const int rc = erzwingen(fd);
  const int fehler = errno;
  ::close(fd);
  if (rc != 0) throw std::system_error(fehler, std::generic_category(), pfad.filename().string());
}

void alles_schreiben(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t fertig = 0;
  while (fertig < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + fertig, bytes.size() - fertig);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::system_error(n < 0 ? errno : EIO, std::generic_category(), "audio.bin");
    fertig += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::optional<std::uintmax_t> freier_platz(const fs::path& ordner) {
  if (const auto f = naht().frei) return f(ordner);
  struct statvfs s {};
  if (::statvfs(ordner.c_str(), &s) != 0) return std::nullopt;
  return static_cast<std::uintmax_t>(s.f_bavail) * s.f_frsize;
}

void set_naht(ArchivNaht n) {
  std::lock_guard l(naht_lock);
  naht_roh() = std::move(n);
}

std::int64_t TonArchiv::append(std::span<const float> samples, bool sync) {
  if (!writable_ || _failed) throw audio::SpeicherFehler("Aufnahmespeicher nicht schreibbar");
  if (samples.empty()) return _count;
  if (samples.size_bytes() > satz::MAX_SAMPLE_BYTES) throw std::invalid_argument("audio record too large");
  std::lock_guard l(_lock);
  if (_failed) throw audio::SpeicherFehler("Aufnahmespeicher nicht schreibbar");
  try {
    return anhaengen(samples, sync);
  } catch (const audio::SpeicherFehler&) {
    _failed = true;
    throw;
  } catch (const std::system_error& e) {
    _failed = true;
    throw audio::SpeicherFehler(e.what(), e.code());
  } catch (const std::exception& e) {
    _failed = true;
    throw audio::SpeicherFehler(e.what());
  }
}

std::int64_t TonArchiv::anhaengen(std::span<const float> samples, bool sync) {
  const auto bytes = satz::als_bytes(samples);
  const auto platz = freier_platz(directory_);
  if (!platz || *platz < bytes.size() + MIN_FREE) throw audio::SpeicherFehler("Datenträger fast voll");
  const auto payload = siegeln(bytes);
  if (_file < 0) throw std::system_error(EBADF, std::generic_category(), "audio.bin closed");
  const off_t p = ::lseek(_file, 0, SEEK_END);
  if (p < 0) throw std::system_error(errno, std::generic_category(), "audio.bin");
  auto satzbytes = satz::kopf(_count, static_cast<std::int64_t>(samples.size()), payload.size());
  satzbytes.insert(satzbytes.end(), payload.begin(), payload.end());
  alles_schreiben(_file, satzbytes);
  if (sync && erzwingen(_file) != 0) throw std::system_error(errno, std::generic_category(), "audio.bin");
  index_eintragen({_count, static_cast<std::int64_t>(samples.size()), p + static_cast<std::int64_t>(satz::HEADER),
                   static_cast<std::int64_t>(payload.size())});
  if (sync) {
    _meta_flush();
    _index_flush();
    _ungesichert = false;
  } else {
    _ungesichert = true;
  }
  _klar_merken(_count, samples);
  _count += static_cast<std::int64_t>(samples.size());
  return _count;
}

std::vector<std::uint8_t> TonArchiv::siegeln(const std::vector<std::uint8_t>& bytes) {
  const ArchivNaht n = naht();
  for (int k = 1; k <= DPAPI_VERSUCHE; ++k) {
    auto r = n.dpapi ? n.dpapi(bytes, true, _entropy) : crypto_store::dpapi(bytes, true, _entropy);
    if (r) return std::move(*r);
    ++dpapi_wiederholt_;
    const double s = 0.02 * k;
    if (n.schlafen) {
      n.schlafen(s);
    } else {
      std::this_thread::sleep_for(std::chrono::duration<double>(s));
    }
  }
  throw audio::SpeicherFehler("Verschlüsselung fehlgeschlagen");
}

void TonArchiv::sichern() {
  if (!writable_) return;
  _meta_flush();
  if (!_ungesichert.exchange(false)) return;
  const int fd = _file;
  try {
    if (fd < 0) return;  // closed meanwhile
    if (erzwingen(fd) != 0) {
      if (errno == EBADF) return;
      throw std::system_error(errno, std::generic_category(), "audio.bin");
    }
    _index_flush();
  } catch (const std::system_error& e) {
    _ungesichert = true;
    throw audio::SpeicherFehler(std::string("Aufnahmespeicher nicht gesichert: ") + e.what(), e.code());
  }
}

void TonArchiv::_meta_flush() {
  if (!_meta_ungesichert) return;
  pfad_erzwingen(datei("meta.json"));
  _meta_ungesichert = false;
}

void TonArchiv::_index_flush() { pfad_erzwingen(datei("index.sqlite")); }

void TonArchiv::close() {
  if (writable_ && (_ungesichert || _meta_ungesichert)) {
    try {
      sichern();
    } catch (const audio::SpeicherFehler&) {
    } catch (const std::system_error&) {
    }
  }
  std::lock_guard l(_lock);
  if (_file >= 0) ::close(_file);
  _file = -1;
  if (_db) sqlite3_close(_db);
  _db = nullptr;
  _cache.clear();
  _klar.clear();
  _klar_bytes = 0;
}

}  // namespace quorvel::aufnahme_speicher
