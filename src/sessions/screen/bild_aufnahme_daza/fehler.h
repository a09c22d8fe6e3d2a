#pragma once

#include <cstdint>
#include <string>

#include "core/os_fehler.h"

// The one error of the screen capture core: a failed system call with its
// result code, whether the monitor is only out of reach for now (`weg`,
// reopen later) and whether a retry is pointless (`endgueltig`, which goes
// before `weg`).
namespace quorvel::platform {
class Clock;
}

namespace quorvel::bild_aufnahme_daza {

inline constexpr std::uint32_t DXGI_ERROR_INVALID_CALL = 0x887A0001;
inline constexpr std::uint32_t DXGI_ERROR_NOT_FOUND = 0x887A0002;
inline constexpr std::uint32_t DXGI_ERROR_DEVICE_REMOVED = 0x887A0005;
inline constexpr std::uint32_t DXGI_ERROR_DEVICE_RESET = 0x887A0007;
inline constexpr std::uint32_t DXGI_ERROR_NOT_CURRENTLY_AVAILABLE = 0x887A0022;
inline constexpr std::uint32_t DXGI_ERROR_ACCESS_LOST = 0x887A0026;
inline constexpr std::uint32_t DXGI_ERROR_SESSION_DISCONNECTED = 0x887A0028;
inline constexpr std::uint32_t E_ACCESSDENIED = 0x80070005;
inline constexpr std::uint32_t E_INVALIDARG = 0x80070057;
inline constexpr std::uint32_t E_FAIL = 0x80004005;
inline constexpr std::uint32_t MOD_NOT_FOUND = 0x8007007E;

// Codes after which reopening the monitor may succeed.
bool _bild_weg(std::uint32_t hr);

class BildFehler : public core::OsFehler {
 public:
  // `hr` in its signed or unsigned form; only the low 32 bits count.
  BildFehler(const std::string& wo, std::int64_t hr, bool endgueltig = false);

  std::uint32_t hr() const { return hr_; }
  bool weg() const { return weg_; }
  bool endgueltig() const { return endgueltig_; }
  // Set by a handler that knows more before it rethrows with `throw;`.
  void setze_endgueltig(bool wert = true) { endgueltig_ = wert; }

 private:
  std::uint32_t hr_;
  bool weg_;
  bool endgueltig_;
};

// Raises BildFehler when `hr`, read as signed 32 bits, is negative; success
// codes above zero (S_FALSE) pass.
void _pruefe(const std::string& wo, std::int64_t hr);

// The session audio's clock under the capture core's name, so picture and
// sound times share one base.
std::int64_t jetzt_100ns(platform::Clock& uhr);

}  // namespace quorvel::bild_aufnahme_daza
