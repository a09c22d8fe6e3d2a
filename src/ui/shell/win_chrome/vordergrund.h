#pragma once

#include <cstdint>
#include <functional>

#include "platform/chrome_api.h"
#include "ui/shell/win_chrome.h"

// Every call the foreground operations make, in one replaceable place, so a
// test puts refusing or failing calls in without moving a real window.
namespace quorvel::ui_qml::win_chrome {

struct FokusApi {
  std::function<bool(Hwnd)> is_window;
  std::function<bool(Hwnd)> is_iconic;
  std::function<bool(Hwnd, std::int32_t)> show_window;
  std::function<std::intptr_t(Hwnd)> ex_style;
  std::function<bool(Hwnd, Hwnd, std::uint32_t)> set_window_pos;  // no move, no size
  std::function<bool(Hwnd)> set_foreground_window;
  std::function<Hwnd()> get_foreground_window;
  std::function<platform::Tid(Hwnd)> get_window_thread_id;
  // Whether the window's thread answers within a short wait.
  std::function<bool(Hwnd)> antwortet;
  std::function<bool(platform::Tid, platform::Tid, bool)> attach_thread_input;
  std::function<bool(Hwnd)> bring_window_to_top;
  std::function<bool(std::uint32_t)> allow_set_foreground_window;
  std::function<bool(const platform::FLASHWINFO&)> flash_window_ex;
  std::function<platform::Tid()> get_current_thread_id;
};

// The platform's calls; raises where it has no windows.
FokusApi fokus_api();
// Replaces the provider (empty: back to the platform's).
void fokus_api_ersetzen(std::function<FokusApi()> quelle);

}  // namespace quorvel::ui_qml::win_chrome
