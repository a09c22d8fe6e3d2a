#include "models/downloader/fortschritt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <ios>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <regex>
#include <system_error>
#include <typeindex>
#include <typeinfo>
#include <unordered_set>
#include <variant>

#include "core/path_key.h"
#include "core/sha256.h"
#include "models/downloader/fehler.h"
#include "models/downloader/intern.h"
#include "platform/disk_space.h"

namespace quorvel::downloader {
namespace {

namespace fs = std::filesystem;

// The standard library's own error types: thrown from a callback, they can
// only be a fault of the drawing code.
const std::unordered_set<std::type_index>& standardtypen() {
  static const std::unordered_set<std::type_index> typen = {
      typeid(std::exception),         typeid(std::logic_error),       typeid(std::invalid_argument),
      typeid(std::domain_error),      typeid(std::length_error),      typeid(std::out_of_range),
      typeid(std::runtime_error),     typeid(std::range_error),       typeid(std::overflow_error),
      typeid(std::underflow_error),   typeid(std::system_error),      typeid(fs::filesystem_error),
      typeid(std::ios_base::failure), typeid(std::bad_alloc),         typeid(std::bad_array_new_length),
      typeid(std::bad_cast),          typeid(std::bad_typeid),        typeid(std::bad_function_call),
      typeid(std::bad_optional_access), typeid(std::bad_variant_access), typeid(std::bad_weak_ptr),
      typeid(std::future_error),      typeid(std::regex_error),       typeid(std::bad_exception)};
  return typen;
}

struct Eintrag {
  std::string sha256;
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;
};

struct Memo {
  std::mutex mutex;
  std::map<std::string, Eintrag> eintraege;
};

// The files the download verified, by path key; entries are replaced, never
// removed, and live as long as the process.
Memo& GEPRUEFT() {
  static Memo m;
  return m;
}

std::string schluessel(const fs::path& path) { return path_key::form(path); }

std::optional<Eintrag> stand_von(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return Eintrag{{}, static_cast<std::int64_t>(st.st_size),
                 static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// A file open for reading, closed on every way out.
class Lesedatei {
 public:
  explicit Lesedatei(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) throw std::system_error(errno, std::system_category(), "open");
  }
  ~Lesedatei() { ::close(fd_); }
  Lesedatei(const Lesedatei&) = delete;
  Lesedatei& operator=(const Lesedatei&) = delete;

  // Bytes read into `block`; 0 at the end.
  std::size_t lesen(std::string& block) {
    for (;;) {
      ssize_t n = ::read(fd_, block.data(), block.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) throw std::system_error(errno, std::system_category(), "read");
    }
  }

 private:
  int fd_;
};

std::int64_t messen(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw std::system_error(errno, std::system_category(), "stat");
  return static_cast<std::int64_t>(st.st_size);
}

}  // namespace

std::string sha256_file(const fs::path& path, std::size_t chunk, const Progress& progress, platform::Clock& uhr) {
  sha256::Stream digest;
  std::int64_t gesamt = intern::teilgroesse(path);
  Lesedatei datei(path);
  std::int64_t gelesen = 0;
  std::int64_t gemeldet = 0;
  intern::Takt takt(uhr);
  std::string block(std::max<std::size_t>(chunk, 1), '\0');
  auto bericht = [&] {
    intern::melden(progress, gelesen, gesamt != 0 ? gesamt : gelesen);
    gemeldet = gelesen;
  };
  while (auto n = datei.lesen(block)) {
    digest.update(std::string_view(block.data(), n));
    gelesen += static_cast<std::int64_t>(n);
    if (progress && takt.faellig()) bericht();
  }
  if (progress && gelesen > 0 && gemeldet != gelesen) bericht();
  return digest.hex();
}

bool war_geprueft(const fs::path& path, const std::string& sha256, std::int64_t size) {
  auto jetzt = stand_von(path);
  if (!jetzt || jetzt->size != size) return false;
  std::lock_guard lock(GEPRUEFT().mutex);
  auto it = GEPRUEFT().eintraege.find(schluessel(path));
  return it != GEPRUEFT().eintraege.end() && it->second.sha256 == intern::klein(sha256) && it->second.size == size &&
         it->second.mtime_ns == jetzt->mtime_ns;
}

void platz_pruefen(const fs::path& ordner, std::int64_t noetig) {
  if (noetig <= 0) return;
  std::error_code ec;
  auto frei = platform::free_bytes(ordner, ec);
  if (ec) return;
  std::int64_t gebraucht = noetig + PLATZ_RESERVE;
  if (frei >= static_cast<std::uint64_t>(gebraucht)) return;
  auto frei_bytes = static_cast<std::int64_t>(frei);
  throw DownloadError("Zu wenig Speicherplatz: " + std::to_string(gebraucht) + " Byte gebraucht, " +
                          std::to_string(frei_bytes) + " Byte frei.",
                      GRUND_PLATTE_VOLL, gebraucht, frei_bytes);
}

namespace intern {

bool Takt::faellig() {
  auto jetzt = uhr_.now();
  if (letzte_ && jetzt - *letzte_ < MELDE_ABSTAND) return false;
  letzte_ = jetzt;
  return true;
}

bool nur_anzeigefehler(const std::exception& exc) { return standardtypen().count(typeid(exc)) > 0; }

void anzeige_sicher(const std::function<void()>& tat) {
  try {
    tat();
  } catch (const std::exception& e) {
    if (!nur_anzeigefehler(e)) throw;
  }
}

void melden(const Progress& progress, std::int64_t done, std::int64_t total) {
  if (progress) anzeige_sicher([&] { progress.report(done, total); });
}

Progress lebenszeichen(const Progress& progress, std::int64_t groesse) {
  if (!progress) return {};
  std::int64_t voll = std::max<std::int64_t>(0, groesse);
  Progress zeichen;
  zeichen.report = [progress, voll](std::int64_t done, std::int64_t total) {
    if (progress.verify) progress.verify(done, total);
    progress.report(voll, voll);
  };
  return zeichen;
}

std::string pruefsumme(const fs::path& path, const Progress& progress, platform::Clock& uhr) {
  if (progress.phase) anzeige_sicher([&] { progress.phase(std::string(PHASE_VERIFYING)); });
  return sha256_file(path, HASH_CHUNK, lebenszeichen(progress, messen(path)), uhr);
}

bool file_ok(const fs::path& path, const std::optional<std::string>& sha256,
             const std::optional<std::int64_t>& expected_size, const Progress& progress, platform::Clock& uhr) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return false;
  if (expected_size && st.st_size != *expected_size) return false;
  if (!sha256) return true;
  return pruefsumme(path, progress, uhr) == klein(*sha256);
}

void merke_geprueft(const fs::path& path, const std::string& sha256) {
  auto stand = stand_von(path);
  if (!stand) return;
  stand->sha256 = intern::klein(sha256);
  std::lock_guard lock(GEPRUEFT().mutex);
  GEPRUEFT().eintraege[schluessel(path)] = *stand;
}

std::string klein(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::int64_t teilgroesse(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}

}  // namespace intern
}  // namespace quorvel::downloader
