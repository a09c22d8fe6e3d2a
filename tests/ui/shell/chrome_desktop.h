#pragma once

#include <QWindow>

#include <memory>

#include "platform/backend.h"
#include "platform/native_dispatch.h"
#include "platform/sim/desktop.h"
#include "ui/shell/win_chrome.h"
#include "ui/shell/win_chrome/vollbild.h"
#include "ui/shell/win_chrome/vordergrund.h"

// A simulated desktop on which Qt's windows are real native windows of our
// process, for as long as the holder lives; the chrome's process-wide
// memory starts and ends empty.
namespace quorvel::ui_qml::testfakes {

// The style Qt gives a frameless top-level window.
inline constexpr std::uint32_t QT_RAHMENLOS = 0x86000000;

struct ChromeDesktop {
  std::shared_ptr<platform::sim::Desktop> desktop = std::make_shared<platform::sim::Desktop>();
  platform::SimulatedDesktopScope scope{desktop};
  platform::sim::SimChrome& chrome = *desktop->chrome();

  ChromeDesktop() { win_chrome::vollbild_vergessen(); }
  ~ChromeDesktop() {
    win_chrome::vollbild_vergessen();
    win_chrome::fokus_api_ersetzen({});
    platform::set_native_dispatcher({});
  }
  ChromeDesktop(const ChromeDesktop&) = delete;
  ChromeDesktop& operator=(const ChromeDesktop&) = delete;

  win_chrome::Hwnd adopt(QWindow& fenster, platform::RECT lage = {100, 100, 1300, 1000},
                         std::uint32_t stil = QT_RAHMENLOS) {
    const auto h = static_cast<win_chrome::Hwnd>(fenster.winId());
    chrome.adopt_window(h, lage, stil);
    return h;
  }
  platform::RECT rect(win_chrome::Hwnd h) { return chrome.get_window_rect(h).value; }
};

}  // namespace quorvel::ui_qml::testfakes
