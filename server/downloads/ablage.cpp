#include "downloads/ablage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "core/deskriptor.h"

namespace quorvel::downloads {
namespace {

int hexwert(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding where an encoded byte may never be a separator or a
// control character: a client that hides "/" or "\" in %2F or %5C means a
// different path than the one it seems to ask for.
std::optional<std::string> entschluesselt(std::string_view roh) {
  std::string aus;
  for (std::size_t i = 0; i < roh.size(); ++i) {
    char c = roh[i];
    if (c == '%') {
      if (i + 2 >= roh.size()) return std::nullopt;
      const int hi = hexwert(roh[i + 1]);
      const int lo = hexwert(roh[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      if (c == '/' || c == '\\') return std::nullopt;
      i += 2;
    }
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '\\') return std::nullopt;
    aus += c;
  }
  return aus;
}

using Fd = core::Deskriptor;

}  // namespace

std::optional<std::string> relativer_pfad(std::string_view roh) {
  if (const auto frage = roh.find('?'); frage != std::string_view::npos) roh = roh.substr(0, frage);
  if (roh.empty() || roh.front() != '/') return std::nullopt;
  const auto pfad = entschluesselt(roh.substr(1));
  if (!pfad || pfad->empty() || pfad->size() > 1024) return std::nullopt;
  std::string_view rest = *pfad;
  while (true) {
    const auto schnitt = rest.find('/');
    const std::string_view teil = rest.substr(0, schnitt);
    // Hidden names cover "." and ".." as well as files that are no release.
    if (teil.empty() || teil.front() == '.') return std::nullopt;
    if (schnitt == std::string_view::npos) break;
    rest = rest.substr(schnitt + 1);
  }
  return pfad;
}

OffeneDatei::~OffeneDatei() { ::close(fd_); }

long OffeneDatei::lesen(std::int64_t ab, char* ziel, std::size_t laenge) const {
  while (true) {
    const ssize_t n = ::pread(fd_, ziel, laenge, ab);
    if (n >= 0 || errno != EINTR) return static_cast<long>(n);
  }
}

std::shared_ptr<OffeneDatei> oeffnen(const std::filesystem::path& ordner, const std::string& relativ) {
  Fd aktuell(::open(ordner.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (aktuell.get() < 0) return nullptr;
  std::vector<std::string> teile;
  for (std::size_t anfang = 0;;) {
    const auto schnitt = relativ.find('/', anfang);
    teile.push_back(relativ.substr(anfang, schnitt - anfang));
    if (schnitt == std::string::npos) break;
    anfang = schnitt + 1;
  }
  for (std::size_t i = 0; i + 1 < teile.size(); ++i) {
    const int naechster = ::openat(aktuell.get(), teile[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (naechster < 0) return nullptr;
    aktuell.tauschen(naechster);
  }
  Fd datei(::openat(aktuell.get(), teile.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (datei.get() < 0 || ::fstat(datei.get(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  return std::make_shared<OffeneDatei>(datei.freigeben(), static_cast<std::int64_t>(st.st_size));
}

}  // namespace quorvel::downloads
