#pragma once

#include <cstdint>
#include <string>
#include <utility>

// Update progress on the taskbar button of the main window.
namespace quorvel::taskleiste {

inline constexpr const char* AUS = "aus";
inline constexpr const char* UNBESTIMMT = "unbestimmt";
inline constexpr const char* NORMAL = "normal";
inline constexpr const char* FEHLER = "fehler";
inline constexpr const char* PHASE_LADEN = "download";
inline constexpr const char* PHASE_EINSPIELEN = "install";
inline constexpr const char* PHASE_NEUSTART = "restart";
inline constexpr const char* PHASE_FEHLER = "error";

// (bar state, value 0..100) for an update run; not running gives ("aus", 0).
std::pair<std::string, int> zustand_fuer(bool laeuft, const std::string& phase, int prozent);

// Inactive until used; after the system's first failure it stays inactive
// for the rest of the process and says so once on standard output.
class Taskleiste {
 public:
  virtual ~Taskleiste() = default;
  // Does nothing for handle 0; true when the bar was set.
  virtual bool setze(std::uintptr_t hwnd, const std::string& zustand, int wert = 0);

 private:
  bool aufgegeben_ = false;
};

}  // namespace quorvel::taskleiste
