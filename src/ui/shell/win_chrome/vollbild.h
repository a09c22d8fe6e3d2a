#pragma once

#include <optional>

#include "platform/chrome_api.h"
#include "ui/shell/win_chrome.h"

// The fullscreen memory, for the chrome's own tests.
namespace quorvel::ui_qml::win_chrome {

struct VollbildEintrag {
  platform::WINDOWPLACEMENT lage{};  // the way back
  bool aktiv = false;
  bool verlassen = false;
  std::optional<Rechteck> schirm{};
  std::optional<bool> schirmereignis{};
};

std::optional<VollbildEintrag> vollbild_eintrag(Hwnd hwnd);
// Forgets every window (a fresh desktop hands out the same handles again).
void vollbild_vergessen();

}  // namespace quorvel::ui_qml::win_chrome
