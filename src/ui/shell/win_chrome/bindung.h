#pragma once

#include <memory>
#include <stdexcept>

#include "platform/chrome_api.h"
#include "ui/shell/win_chrome.h"

// What the parts of the window chrome share: the one way to the window
// system and the guard every Windows-facing operation runs in.
namespace quorvel::ui_qml::win_chrome::bindung {

struct KeinFenstersystem : std::runtime_error {
  KeinFenstersystem() : std::runtime_error("no native windows here") {}
};

// The window system's calls, taken afresh at each use so a desktop put in
// place later is the one asked; raises where this platform has none.
std::shared_ptr<platform::ChromeApi> user32();

// Runs f; any failure on the way gives the neutral answer.
template <class T, class F>
T bewacht(T neutral, F&& f) noexcept {
  try {
    return f();
  } catch (...) {
    return neutral;
  }
}

inline platform::RECT als_rect(const Rechteck& r) { return {r[0], r[1], r[0] + r[2], r[1] + r[3]}; }
inline Rechteck als_rechteck(const platform::RECT& r) {
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

}  // namespace quorvel::ui_qml::win_chrome::bindung
