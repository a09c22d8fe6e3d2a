#include "sessions/sitzung/video_neben.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <stdexcept>

#include "sessions/sitzung/anschluss.h"
#include "sessions/sitzung/bild_spur.h"

namespace quorvel::sitzung {
namespace fs = std::filesystem;
namespace {

std::uint64_t gross_endig(const unsigned char* b, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | b[i];
  return v;
}

// Reads up to `n` bytes at `pos`; the count read, -1 on an error.
long lies(int fd, std::uint64_t pos, unsigned char* b, std::size_t n) {
  std::size_t da = 0;
  while (da < n) {
    const ssize_t r = ::pread(fd, b + da, n - da, static_cast<off_t>(pos + da));
    if (r < 0) return -1;
    if (r == 0) break;
    da += static_cast<std::size_t>(r);
  }
  return static_cast<long>(da);
}

}  // namespace

std::string mp4_befund(const fs::path& pfad) noexcept {
  constexpr const char* ABGERISSEN = "ohne Index (abgerissen)";
  constexpr const char* UNLESBAR = "Bilddatei nicht lesbar";
  const int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return UNLESBAR;
  struct Zu {
    int fd;
    ~Zu() { ::close(fd); }
  } zu{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return UNLESBAR;
  const auto groesse = static_cast<std::uint64_t>(st.st_size);
  std::array<unsigned char, 16> b{};
  const long kopf = lies(fd, 0, b.data(), 8);
  if (kopf < 0) return UNLESBAR;
  if (kopf < 8 || std::string(reinterpret_cast<const char*>(b.data()) + 4, 4) != "ftyp") return "";
  std::uint64_t pos = 0;
  for (int i = 0; i < 64; ++i) {
    if (pos + 8 > groesse) break;
    const long n = lies(fd, pos, b.data(), 16);
    if (n < 0) return UNLESBAR;
    if (n < 8) break;
    std::uint64_t g = gross_endig(b.data(), 4);
    const std::string art(reinterpret_cast<const char*>(b.data()) + 4, 4);
    if (art == "moov" || art == "moof") return "";
    if (g == 1 && n == 16) {
      g = gross_endig(b.data() + 8, 8);
    } else if (g == 0) {
      g = groesse - pos;
    }
    if (g < 8) break;
    pos += g;
  }
  return ABGERISSEN;
}

fs::path lege_video(const fs::path& bild, const fs::path& ton, const fs::path& neben, const Vereine& vereine,
                    bool eigen) {
  fs::path ziel = fs::path(neben).replace_extension(".mp4");
  std::error_code ec;
  for (long n = 2; !eigen && fs::exists(ziel, ec); ++n)
    ziel = neben.parent_path() / (neben.stem().string() + " (" + std::to_string(n) + ").mp4");
  const fs::path teil = ziel.parent_path() / (ziel.stem().string() + ".teil.mp4");
  try {
    vereine(bild, ton, teil);
    fs::rename(teil, ziel);
  } catch (...) {
    fs::remove(teil, ec);
    throw;
  }
  return ziel;
}

Vereine vereine_echt() {
  if (auto v = anschluesse().vereine) return v;
  return [](const fs::path&, const fs::path&, const fs::path&) {
    throw std::runtime_error("Videobau ist in diesem Build nicht vorhanden");
  };
}

BildSchritte bild_schritte(Vereine vereine) {
  BildSchritte s;
  s.stuecke = [](const fs::path& bild) { return stuecke(bild); };
  s.befund = [](const fs::path& p) { return mp4_befund(p); };
  s.lege_video = [v = std::move(vereine)](const fs::path& bild, const fs::path& ton, const fs::path& neben, bool eigen) {
    return lege_video(bild, ton, neben, v, eigen);
  };
  return s;
}

}  // namespace quorvel::sitzung
