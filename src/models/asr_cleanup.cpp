#include "models/asr_cleanup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "core/deskriptor.h"
#include "core/path_key.h"

namespace quorvel::asr_cleanup {

namespace fs = std::filesystem;

namespace {

constexpr const char* AUSSERHALB = "Modellpfad liegt außerhalb der eigenen Modellablage.";
constexpr const char* VERKNUEPFT = "Verknüpfte Modellablage wird nicht bereinigt.";
constexpr const char* UMGELEITET = "Modellpfad wurde umgeleitet.";
constexpr const char* TYP = "Unerwarteter Typ einer Modelldatei.";
constexpr const char* WOANDERS = "Geöffnete Modelldatei liegt an einem anderen Ort.";

[[noreturn]] void systemfehler(const char* was) { throw std::system_error(errno, std::generic_category(), was); }

fs::path absolut(const fs::path& path) { return fs::absolute(path).lexically_normal(); }

using Fd = core::Deskriptor;

// The path the open descriptor names now, as the kernel knows it.
std::string offener_pfad(int fd) {
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  char puffer[PATH_MAX];
  ssize_t n = ::readlink(link.c_str(), puffer, sizeof puffer);
  if (n < 0 || n >= static_cast<ssize_t>(sizeof puffer)) {
    if (n >= 0) errno = ENAMETOOLONG;
    systemfehler("final path");
  }
  return std::string(puffer, static_cast<std::size_t>(n));
}

// A write lease is granted only while no other descriptor of the file is
// open anywhere; holding it, nobody can open the file unnoticed.
class Pacht {
 public:
  explicit Pacht(int fd) : fd_(fd) {
    if (::fcntl(fd_, F_SETLEASE, F_WRLCK) != 0) {
      if (errno == EAGAIN || errno == EBUSY) throw std::system_error(EBUSY, std::generic_category(), "model file held");
      systemfehler("lease");
    }
  }
  ~Pacht() { ::fcntl(fd_, F_SETLEASE, F_UNLCK); }
  Pacht(const Pacht&) = delete;
  Pacht& operator=(const Pacht&) = delete;

 private:
  int fd_;
};

}  // namespace

UnsafePath::UnsafePath(std::string satz)
    : std::system_error(std::make_error_code(std::errc::operation_not_permitted), satz), satz_(std::move(satz)) {}

std::string _normal(const fs::path& path) { return path_key::form(path); }

void _validate(const fs::path& path, const fs::path& root, bool file_link) {
  const fs::path pfad = absolut(path), wurzel = absolut(root);
  auto p = pfad.begin();
  for (auto w = wurzel.begin(); w != wurzel.end(); ++w, ++p) {
    if (w->empty() && std::next(w) == wurzel.end()) break;  // a root passed with a trailing separator
    if (p == pfad.end() || *p != *w) throw UnsafePath(AUSSERHALB);
  }
  if (p == pfad.end() || (p->empty() && std::next(p) == pfad.end())) throw UnsafePath(AUSSERHALB);

  fs::path stufe;
  for (auto it = pfad.begin(); it != pfad.end(); ++it) {
    stufe /= *it;
    struct stat st {};
    if (::lstat(stufe.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) continue;
      systemfehler("link test");
    }
    if (!S_ISLNK(st.st_mode)) continue;
    if (!(file_link && std::next(it) == pfad.end())) throw UnsafePath(VERKNUEPFT);
  }
  if (file_link) return;
  std::error_code ec;
  fs::path aufgeloest = fs::weakly_canonical(pfad, ec);
  if (ec) throw std::system_error(ec, "canonical path");
  if (_normal(aufgeloest) != _normal(pfad)) throw UnsafePath(UMGELEITET);
}

namespace {

std::optional<std::int64_t> entfernen(const fs::path& path, const fs::path& root, bool file_link, bool pachten) {
  _validate(path, root, file_link);
  const fs::path pfad = absolut(path);
  struct stat st {};
  if (::lstat(pfad.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::nullopt;
    systemfehler("status");
  }
  const bool link = S_ISLNK(st.st_mode);
  if (!S_ISREG(st.st_mode) && !(file_link && link)) throw UnsafePath(TYP);
  std::int64_t bytes = file_link ? 0 : static_cast<std::int64_t>(st.st_size);

  // A link is opened as itself (O_PATH), never its target.
  Fd datei(::open(pfad.c_str(), (link ? O_PATH : O_RDONLY | O_NONBLOCK) | O_NOFOLLOW | O_CLOEXEC));
  if (datei.get() < 0) systemfehler("open model file");
  if (_normal(offener_pfad(datei.get())) != _normal(pfad)) throw UnsafePath(WOANDERS);
  _validate(path, root, file_link);
  struct stat offen {};
  if (::fstat(datei.get(), &offen) != 0) systemfehler("size");
  if (!file_link) bytes = static_cast<std::int64_t>(offen.st_size);
  std::optional<Pacht> pacht;
  if (!link && pachten) pacht.emplace(datei.get());

  Fd ordner(::open(pfad.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (ordner.get() < 0) systemfehler("model folder");
  const std::string name = pfad.filename().string();
  struct stat benannt {};
  if (::fstatat(ordner.get(), name.c_str(), &benannt, AT_SYMLINK_NOFOLLOW) != 0) systemfehler("status");
  if (benannt.st_dev != offen.st_dev || benannt.st_ino != offen.st_ino) throw UnsafePath(WOANDERS);
  if (::unlinkat(ordner.get(), name.c_str(), 0) != 0) systemfehler("unlink model file");
  return bytes;
}

}  // namespace

std::optional<std::int64_t> _remove(const fs::path& path, const fs::path& root, bool file_link) {
  return entfernen(path, root, file_link, true);
}

std::optional<std::int64_t> _remove_held_lock_file(const fs::path& path, const fs::path& root) {
  return entfernen(path, root, false, false);
}

}  // namespace quorvel::asr_cleanup
