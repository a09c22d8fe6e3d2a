#include "core/datei_ops.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "core/schreibsperre.h"

namespace quorvel::datei_ops {
namespace {

std::mutex& injektor_mutex() {
  static std::mutex m;
  return m;
}

FehlerInjektor& injektor() {
  static FehlerInjektor f;
  return f;
}

std::error_code injiziert(Schritt schritt, const std::filesystem::path& pfad) {
  std::lock_guard lock(injektor_mutex());
  return injektor() ? injektor()(schritt, pfad) : std::error_code();
}

std::error_code errno_code() { return {errno, std::generic_category()}; }

std::error_code alles_schreiben(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno_code();
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

std::error_code lesen(const std::filesystem::path& pfad, std::string& inhalt) {
  if (auto ec = injiziert(Schritt::Lesen, pfad)) return ec;
  int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno_code();
  std::string gelesen;
  char puffer[65536];
  std::error_code ec;
  for (;;) {
    ssize_t n = ::read(fd, puffer, sizeof puffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ec = errno_code();
    if (n <= 0) break;
    gelesen.append(puffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!ec) inhalt = std::move(gelesen);
  return ec;
}

std::error_code anhaengen(const std::filesystem::path& pfad, std::string_view bytes,
                          bool auf_platte) {
  schreibsperre::pruefen(pfad);
  if (auto ec = injiziert(Schritt::Anhaengen, pfad)) return ec;
  int fd = ::open(pfad.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return errno_code();
  std::error_code ec = alles_schreiben(fd, bytes);
  if (!ec && auf_platte && ::fsync(fd) != 0) ec = errno_code();
  if (::close(fd) != 0 && !ec) ec = errno_code();
  return ec;
}

std::error_code ordner_anlegen(const std::filesystem::path& ordner) {
  schreibsperre::pruefen(ordner);
  if (auto ec = injiziert(Schritt::OrdnerAnlegen, ordner)) return ec;
  std::error_code ec;
  std::filesystem::create_directories(ordner, ec);
  if (!ec && !std::filesystem::is_directory(ordner)) ec = std::make_error_code(std::errc::not_a_directory);
  return ec;
}

std::error_code umbenennen_ohne_ersetzen(const std::filesystem::path& von,
                                         const std::filesystem::path& nach) {
  schreibsperre::pruefen(von);
  schreibsperre::pruefen(nach);
  if (auto ec = injiziert(Schritt::Umbenennen, von)) return ec;
  if (::renameat2(AT_FDCWD, von.c_str(), AT_FDCWD, nach.c_str(), RENAME_NOREPLACE) != 0) {
    return errno_code();
  }
  return {};
}

std::error_code entfernen(const std::filesystem::path& pfad) {
  schreibsperre::pruefen(pfad);
  if (auto ec = injiziert(Schritt::Entfernen, pfad)) return ec;
  if (::unlink(pfad.c_str()) != 0 && errno != ENOENT) return errno_code();
  return {};
}

std::string beschreibung(const std::error_code& fehler) {
  const char* art = "OSError";
  if (fehler == std::errc::no_such_file_or_directory) art = "FileNotFoundError";
  if (fehler == std::errc::permission_denied || fehler == std::errc::operation_not_permitted) {
    art = "PermissionError";
  }
  if (fehler == std::errc::file_exists) art = "FileExistsError";
  if (fehler == std::errc::is_a_directory) art = "IsADirectoryError";
  if (fehler == std::errc::not_a_directory) art = "NotADirectoryError";
  return std::string(art) + ": [Errno " + std::to_string(fehler.value()) + "] " + fehler.message();
}

void set_fehler_injektor(FehlerInjektor f) {
  std::lock_guard lock(injektor_mutex());
  injektor() = std::move(f);
}

}  // namespace quorvel::datei_ops
