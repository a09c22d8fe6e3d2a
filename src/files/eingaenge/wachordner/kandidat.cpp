#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "files/eingaenge/formate.h"
#include "files/eingaenge/wachordner/wachordner.h"
#include "platform/file_identity.h"
#include "platform/path_shape.h"

namespace quorvel::eingaenge::wachordner {

namespace fs = std::filesystem;

// The platform's own comparison form: on Windows slashes become backslashes
// and case folds; here names that differ in case only are two files with two keys.
std::string schluessel_von(std::string_view pfad) { return platform::vergleichsform(pfad); }

std::string Kandidat::fingerabdruck() const { return std::to_string(groesse) + ":" + std::to_string(mtime_ns); }

std::vector<Kandidat> scanne(const fs::path& ordner) {
  std::vector<Kandidat> aus;
  // Listing the folder itself raises; single entries that fail are skipped.
  for (fs::directory_iterator it(ordner), ende; it != ende; ++it) {
    try {
      std::error_code ec;
      const auto st = it->symlink_status(ec);
      if (ec || !fs::is_regular_file(st)) continue;
      const std::string pfad = it->path().string();
      if (!formate::ist_medium(pfad)) continue;
      const auto id = platform::file_identity(it->path());
      if (id.is_directory) continue;
      const std::int64_t geboren = id.birth_ns != 0 ? id.birth_ns : id.change_ns;
      aus.push_back({pfad, id.size, id.mtime_ns, std::max(geboren, id.mtime_ns)});
    } catch (const std::exception&) {
      // gone or unreadable meanwhile: the next pass sees it again
    }
  }
  std::sort(aus.begin(), aus.end(), [](const Kandidat& a, const Kandidat& b) {
    return std::tie(a.angekommen_ns, a.pfad) < std::tie(b.angekommen_ns, b.pfad);
  });
  return aus;
}

MedienSignatur medien_signatur(const fs::path& ordner) {
  try {
    MedienSignatur s;
    for (const auto& k : scanne(ordner)) s.emplace_back(k.pfad, k.groesse, k.mtime_ns);
    std::sort(s.begin(), s.end());
    return s;
  } catch (...) {
    return {{"<fehlt>", -1, -1}};
  }
}

bool ist_frei(const fs::path& pfad) noexcept {
  const int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  bool frei = true;
  if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
  } else {
    // EAGAIN: someone has it open for writing. Any other refusal means no
    // lease can be had here, and the stable fingerprint decides alone.
    frei = errno != EAGAIN;
  }
  ::close(fd);
  return frei;
}

}  // namespace quorvel::eingaenge::wachordner
