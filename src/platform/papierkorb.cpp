#include "platform/papierkorb.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/known_folders.h"

namespace quorvel::platform::papierkorb {
namespace {

namespace fs = std::filesystem;

std::mutex mutex;
std::optional<Simulation> simulation;

std::optional<Simulation> simuliert() {
  std::lock_guard lock(mutex);
  return simulation;
}

std::optional<dev_t> geraet(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return std::nullopt;
  return st.st_dev;
}

// The highest folder above `p` on the same file system.
fs::path volumenwurzel(fs::path p, dev_t dev) {
  while (p.has_parent_path() && p.parent_path() != p) {
    const auto d = geraet(p.parent_path());
    if (!d || *d != dev) break;
    p = p.parent_path();
  }
  return p;
}

bool ordner_anlegen(const fs::path& p) {
  if (::mkdir(p.c_str(), 0700) == 0) return true;
  struct stat st {};
  return errno == EEXIST && ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The trash that can take a path on file system `dev`, or none.
std::optional<fs::path> trash_fuer(const fs::path& pfad, dev_t dev) {
  fs::path daten;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    daten = xdg;
  } else {
    daten = home_folder() / ".local" / "share";
  }
  std::error_code ec;
  fs::create_directories(daten, ec);
  const fs::path eigen = daten / "Trash";
  if (ordner_anlegen(eigen)) {
    const auto d = geraet(eigen);
    if (d && *d == dev) return eigen;
  }
  const fs::path wurzel = volumenwurzel(pfad, dev);
  const fs::path volumen = wurzel / (".Trash-" + std::to_string(::getuid()));
  struct stat st {};
  if (ordner_anlegen(volumen) && ::lstat(volumen.c_str(), &st) == 0 && st.st_uid == ::getuid() &&
      !S_ISLNK(st.st_mode) && st.st_dev == dev) {
    return volumen;
  }
  return std::nullopt;
}

std::string url_pfad(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

Ergebnis echt_verschieben(const fs::path& pfad) {
  const auto dev = geraet(pfad);
  if (!dev) return {ENOENT, false};
  const auto trash = trash_fuer(pfad, *dev);
  if (!trash) return {EXDEV, false};
  if (!ordner_anlegen(*trash / "files") || !ordner_anlegen(*trash / "info")) return {EACCES, false};
  char zeit[32];
  const std::time_t jetzt = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&jetzt, &tm);
  std::strftime(zeit, sizeof zeit, "%Y-%m-%dT%H:%M:%S", &tm);
  const std::string basis = pfad.filename().string();
  for (int n = 1; n < 100000; ++n) {
    const std::string name = n == 1 ? basis : basis + "." + std::to_string(n);
    const fs::path info = *trash / "info" / (name + ".trashinfo");
    // The info file is taken first, with O_EXCL: it reserves the name.
    const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return {errno, false};
    }
    const std::string text = "[Trash Info]\nPath=" + url_pfad(pfad.string()) + "\nDeletionDate=" + zeit + "\n";
    const bool geschrieben = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    const fs::path ziel = *trash / "files" / name;
    struct stat st {};
    if (!geschrieben || ::lstat(ziel.c_str(), &st) == 0) {
      ::unlink(info.c_str());
      if (!geschrieben) return {EIO, false};
      continue;
    }
    if (::renameat2(AT_FDCWD, pfad.c_str(), AT_FDCWD, ziel.c_str(), RENAME_NOREPLACE) != 0) {
      const int e = errno;
      ::unlink(info.c_str());
      if (e == EEXIST) continue;
      return {e, false};
    }
    return {0, false};
  }
  return {EEXIST, false};
}

}  // namespace

unsigned drive_type(const fs::path& pfad) {
  if (auto s = simuliert()) return s->drive_type;
  fs::path p = pfad;
  while (!geraet(p) && p.has_parent_path() && p.parent_path() != p) p = p.parent_path();
  return geraet(p) ? DRIVE_FIXED : DRIVE_NO_ROOT_DIR;
}

std::optional<std::string> volume_name(const fs::path& pfad) {
  if (auto s = simuliert()) return s->volume;
  fs::path p = pfad;
  while (!geraet(p) && p.has_parent_path() && p.parent_path() != p) p = p.parent_path();
  const auto dev = geraet(p);
  if (!dev) return std::nullopt;
  char buf[64];
  std::snprintf(buf, sizeof buf, "\\\\?\\Volume{%016llx}\\", static_cast<unsigned long long>(*dev));
  return std::string(buf);
}

Ergebnis verschieben(const fs::path& pfad) {
  if (auto s = simuliert()) {
    if (s->code != 0 || s->abgebrochen || s->bleibt_liegen) return {s->code, s->abgebrochen};
    for (const auto& o : s->offen)
      if (fs::absolute(o).lexically_normal() == fs::absolute(pfad).lexically_normal()) return {32, false};
    std::error_code ec;
    fs::create_directories(s->ablage, ec);
    fs::rename(pfad, s->ablage / pfad.filename(), ec);
    return {ec ? ec.value() : 0, false};
  }
  return echt_verschieben(pfad);
}

void simulieren(std::optional<Simulation> s) {
  std::lock_guard lock(mutex);
  simulation = std::move(s);
}

}  // namespace quorvel::platform::papierkorb
