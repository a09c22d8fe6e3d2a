#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/chrome_api.h"

// What the simulated desktop keeps for the chrome of frameless windows:
// show state and placement, system menus, posted messages, app bars, DWM
// settings and the input-attach ledger; part of State, under its lock.
namespace quorvel::platform::sim {

struct ChromeWindow {
  bool zoomed = false;
  bool restore_zoomed = false;  // minimised from the maximised state
  std::optional<RECT> normal;   // the restored rectangle (none: the current one)
  std::optional<std::int32_t> corner;
  std::optional<MARGINS> margins;
};

struct SystemMenu {
  Hwnd owner = 0;
  std::map<std::uint32_t, std::uint32_t> items;  // command -> MF_ENABLED / MF_GRAYED
  std::optional<std::uint32_t> default_item;
};

struct AppBar {
  RECT monitor{0, 0, 0, 0};
  std::uint32_t edge = ABE_BOTTOM;
  Hwnd bar = 0;
};

struct ShownMenu {
  Hwnd owner = 0;
  std::int32_t x = 0, y = 0;
  std::uint32_t flags = 0;
  std::map<std::uint32_t, std::uint32_t> items;  // as they stood when shown
};

struct ChromeState {
  std::map<Hwnd, ChromeWindow> windows;
  std::map<Handle, SystemMenu> menus;
  Handle next_menu = 0x60000;
  std::int32_t menu_choice = 0;
  std::function<void()> during_menu;  // runs inside the menu's own loop, once
  std::vector<ShownMenu> shown;
  std::deque<MSG> posted;
  std::vector<AppBar> bars;
  bool autohide = false;
  std::set<std::pair<Tid, Tid>> attached;
  bool refuse_attach = false;
  bool fail_posts = false;
  bool fail_register = false;
  bool fail_enum = false;
  bool dwm_knows_corners = true;  // false: as on Windows 10
  Hwnd next_bar = 0x70000;
};

}  // namespace quorvel::platform::sim
