#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/win32_types.h"

// Known limits of a target before the user speaks: a window with higher
// rights ("admin") or a locked input desktop ("gesperrt"). Only a certain yes
// is a limit; anything unclear answers "" (no known limit). Nothing here
// raises.
namespace quorvel::systemgrenzen {

inline const std::array<std::string, 2> GRENZEN = {"admin", "gesperrt"};
inline constexpr double RUHE_S = 300.0;

// Is the input desktop the user's ordinary one? True when nothing can be
// learned.
bool _eingabe_desktop_offen();

struct Pruefungen {
  std::function<bool(platform::Hwnd)> hoeher;  // empty: the real rights check
  std::function<bool()> desktop_offen;         // empty: the real desktop check
};

std::string ziel_grenze(std::optional<platform::Hwnd> hwnd, const Pruefungen& pruefungen = {});
std::string satz_schluessel(const std::string& grenze);

// Remembers which warning was shown for which window, so the sentence comes
// once per window and limit within `ruhe` seconds. One owner thread.
class Einmalig {
 public:
  using Uhr = std::function<double()>;
  explicit Einmalig(double ruhe = RUHE_S, Uhr uhr = {});

  // `schluessel` identifies the target window (none: no window).
  bool neu(const std::string& grenze, std::optional<platform::Hwnd> schluessel);

  double ruhe;

 private:
  Uhr uhr_;
  std::map<std::pair<std::string, std::optional<platform::Hwnd>>, double> gesehen_;
};

}  // namespace quorvel::systemgrenzen
