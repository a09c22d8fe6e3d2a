#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

// Update progress on the taskbar button of the main window: seen while the
// window is behind others, without a window of its own and without taking
// the focus. An update never fails because the taskbar does not play along.
namespace quorvel::taskleiste {

inline constexpr const char* AUS = "aus";
inline constexpr const char* UNBESTIMMT = "unbestimmt";
inline constexpr const char* NORMAL = "normal";
inline constexpr const char* FEHLER = "fehler";
inline constexpr const char* PHASE_LADEN = "download";
inline constexpr const char* PHASE_EINSPIELEN = "install";
inline constexpr const char* PHASE_NEUSTART = "restart";
inline constexpr const char* PHASE_FEHLER = "error";

// (bar state, value 0..100) for an update run: no bar when none runs, a
// filling level only while downloading, a standing red bar on an error. A
// missing value counts as 0, a fraction is cut.
std::pair<std::string, int> zustand_fuer(bool laeuft, const std::string& phase, std::optional<double> prozent);

// The line to the taskbar, connected on first use. After the system's first
// failure it stays quiet for its life and has said so once on standard
// output.
class Taskleiste {
 public:
  virtual ~Taskleiste() = default;
  // True when the system calls were made; handle 0 or an unknown state is
  // refused before any.
  virtual bool setze(std::uintptr_t hwnd, const std::string& zustand, int prozent = 0);
  // No bar: the one call an error path must still be able to make.
  bool aus(std::uintptr_t hwnd) { return setze(hwnd, AUS, 0); }

 private:
  bool verbinde();

  bool verbunden_ = false;
  bool kaputt_ = false;
};

}  // namespace quorvel::taskleiste
