#include "sessions/screen/bild_aufnahme_daza/fehler.h"

#include <array>
#include <algorithm>
#include <cstdio>

#include "sessions/audio/desktop_audio_daza/format.h"

namespace quorvel::bild_aufnahme_daza {

namespace {

constexpr std::array<std::uint32_t, 8> kWeg = {
    DXGI_ERROR_INVALID_CALL,       DXGI_ERROR_NOT_FOUND,
    DXGI_ERROR_DEVICE_REMOVED,     DXGI_ERROR_DEVICE_RESET,
    DXGI_ERROR_NOT_CURRENTLY_AVAILABLE, DXGI_ERROR_ACCESS_LOST,
    DXGI_ERROR_SESSION_DISCONNECTED, E_ACCESSDENIED};

std::string nachricht(const std::string& wo, std::uint32_t hr) {
  char ziffern[16];
  std::snprintf(ziffern, sizeof ziffern, "%08X", static_cast<unsigned>(hr));
  return wo + ": 0x" + ziffern;
}

}  // namespace

bool _bild_weg(std::uint32_t hr) {
  return std::find(kWeg.begin(), kWeg.end(), hr) != kWeg.end();
}

BildFehler::BildFehler(const std::string& wo, std::int64_t hr, bool endgueltig)
    : core::OsFehler(std::error_code(static_cast<int>(static_cast<std::uint32_t>(hr)),
                                     std::system_category()),
                     nachricht(wo, static_cast<std::uint32_t>(hr)), "bild"),
      hr_(static_cast<std::uint32_t>(hr)),
      weg_(_bild_weg(hr_)),
      endgueltig_(endgueltig) {}

void _pruefe(const std::string& wo, std::int64_t hr) {
  if (static_cast<std::int32_t>(static_cast<std::uint32_t>(hr)) < 0) throw BildFehler(wo, hr);
}

std::int64_t jetzt_100ns(platform::Clock& uhr) { return desktop_audio_daza::jetzt_100ns(uhr); }

}  // namespace quorvel::bild_aufnahme_daza
