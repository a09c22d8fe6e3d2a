#include "platform/sim/chrome.h"

#include <fmt/core.h>

#include "platform/backend.h"
#include "platform/native_dispatch.h"
#include "platform/sim/desktop.h"

namespace quorvel::platform::sim {
namespace {

constexpr std::uintptr_t SIZE_RESTORED = 0;
constexpr std::uintptr_t SIZE_MINIMIZED = 1;
constexpr std::uintptr_t SIZE_MAXIMIZED = 2;
constexpr std::uint32_t SW_SHOWMAXIMIZED = 3;
constexpr std::uint32_t WPF_RESTORETOMAXIMIZED = 2;
constexpr std::int32_t E_INVALIDARG = static_cast<std::int32_t>(0x80070057);
// Where Windows parks a minimised window.
constexpr RECT PARKED{-32000, -32000, -32000 + 160, -32000 + 28};

template <class T>
Result<T> fail(std::uint32_t code, const char* what) {
  return Result<T>::failure(code, what);
}

std::intptr_t words(std::int32_t low, std::int32_t high) {
  return static_cast<std::intptr_t>((static_cast<std::uint32_t>(high) & 0xFFFF) << 16 |
                                    (static_cast<std::uint32_t>(low) & 0xFFFF));
}

bool same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

void SimChrome::knob(bool ChromeState::*knob, bool on) {
  std::lock_guard guard(state_->mutex);
  state_->chrome.*knob = on;
}

bool SimChrome::own_window(Hwnd hwnd) {
  std::lock_guard guard(state_->mutex);
  const Window* w = state_->live_window(hwnd);
  return w && w->pid == state_->own_pid;
}

Answer SimChrome::send_message(Hwnd hwnd, std::uint32_t msg, std::uintptr_t wparam,
                               std::intptr_t lparam) {
  if (!own_window(hwnd)) return {};
  MSG m{hwnd, msg, wparam, lparam, 0, POINT{0, 0}, 0};
  std::intptr_t result = 0;
  if (dispatch_native(m, &result)) return Answer{true, result};
  return Answer{false, default_answer(hwnd, msg, wparam)};
}

std::intptr_t SimChrome::default_answer(Hwnd hwnd, std::uint32_t msg, std::uintptr_t wparam) {
  if (msg != WM_SYSCOMMAND) return 0;
  switch (static_cast<std::uint32_t>(wparam) & 0xFFF0) {
    case SC_MAXIMIZE: show_window(hwnd, SW_MAXIMIZE); break;
    case SC_MINIMIZE: show_window(hwnd, SW_MINIMIZE); break;
    case SC_RESTORE: show_window(hwnd, SW_RESTORE); break;
    case SC_CLOSE: {
      std::lock_guard guard(state_->mutex);
      state_->note("window", "close asked", hwnd);
      break;
    }
    default: break;
  }
  return 0;
}

Result<std::intptr_t> SimChrome::get_window_long_ptr(Hwnd hwnd, std::int32_t index) {
  std::lock_guard guard(state_->mutex);
  const Window* w = state_->live_window(hwnd);
  if (!w) return fail<std::intptr_t>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  std::uint32_t word = 0;
  if (index == GWL_STYLE) {
    word = w->style;
  } else if (index == GWL_EXSTYLE) {
    auto g = state_->gui.geometry.find(hwnd);
    word = g == state_->gui.geometry.end() ? 0 : g->second.ex_style;
  } else {
    return fail<std::intptr_t>(ERROR_INVALID_PARAMETER, "index not kept");
  }
  // A LONG widened to LONG_PTR: the top bit spreads.
  return Result<std::intptr_t>::success(static_cast<std::int32_t>(word));
}

Result<std::intptr_t> SimChrome::set_window_long_ptr(Hwnd hwnd, std::int32_t index,
                                                     std::intptr_t value) {
  STYLESTRUCT change{};
  {
    std::lock_guard guard(state_->mutex);
    const Window* w = state_->live_window(hwnd);
    if (!w) return fail<std::intptr_t>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
    if (w->pid != state_->own_pid)
      return fail<std::intptr_t>(ERROR_ACCESS_DENIED, "window of another process");
    if (index != GWL_STYLE && index != GWL_EXSTYLE)
      return fail<std::intptr_t>(ERROR_INVALID_PARAMETER, "index not kept");
  }
  const auto old = get_window_long_ptr(hwnd, index);
  if (!old.ok()) return old;
  change.styleOld = static_cast<std::uint32_t>(old.value);
  change.styleNew = static_cast<std::uint32_t>(value);
  send_message(hwnd, WM_STYLECHANGING, static_cast<std::uintptr_t>(static_cast<std::intptr_t>(index)),
               reinterpret_cast<std::intptr_t>(&change));
  std::lock_guard guard(state_->mutex);
  Window* w = state_->live_window(hwnd);
  if (!w) return fail<std::intptr_t>(ERROR_INVALID_WINDOW_HANDLE, "window gone");
  if (index == GWL_STYLE) {
    w->style = change.styleNew;
  } else if (auto g = state_->gui.geometry.find(hwnd); g != state_->gui.geometry.end()) {
    g->second.ex_style = change.styleNew;
  }
  state_->note("style", fmt::format("{} {:#x}", index, change.styleNew), hwnd);
  return old;
}

Result<bool> SimChrome::is_zoomed(Hwnd hwnd) {
  std::lock_guard guard(state_->mutex);
  const Window* w = state_->live_window(hwnd);
  if (!w) return fail<bool>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  auto it = state_->chrome.windows.find(hwnd);
  return Result<bool>::success(!w->iconic && it != state_->chrome.windows.end() && it->second.zoomed);
}

void SimChrome::move_window(Hwnd hwnd, Hwnd after, RECT to, std::uint32_t flags,
                            std::uintptr_t size_kind) {
  WINDOWPOS pos{hwnd, after, to.left, to.top, to.right - to.left, to.bottom - to.top, flags};
  const auto before = gui_->get_window_rect(hwnd);
  if (!before.ok()) return;
  if (flags & SWP_FRAMECHANGED) {
    RECT proposed[3] = {before.value, before.value, before.value};
    send_message(hwnd, WM_NCCALCSIZE, 1, reinterpret_cast<std::intptr_t>(proposed));
  }
  send_message(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<std::intptr_t>(&pos));
  if (!gui_->set_window_pos(hwnd, pos.hwndInsertAfter, pos.x, pos.y, pos.cx, pos.cy, pos.flags).ok())
    return;
  const auto now = gui_->get_window_rect(hwnd);
  {
    std::lock_guard guard(state_->mutex);
    Window* w = state_->live_window(hwnd);
    ChromeWindow& c = state_->chrome.windows[hwnd];
    if (w && !w->iconic && !c.zoomed) c.normal = now.value;
  }
  const RECT& a = before.value;
  const RECT& b = now.value;
  if (b.right - b.left != a.right - a.left || b.bottom - b.top != a.bottom - a.top || size_kind != SIZE_RESTORED)
    send_message(hwnd, WM_SIZE, size_kind, words(b.right - b.left, b.bottom - b.top));
  if (b.left != a.left || b.top != a.top) send_message(hwnd, WM_MOVE, 0, words(b.left, b.top));
}

void SimChrome::maximise(Hwnd hwnd) {
  const auto monitor = gui_->monitor_from_window(hwnd, MONITOR_DEFAULTTONEAREST);
  const auto info = gui_->get_monitor_info(monitor.value);
  if (!info.ok()) return;
  const RECT& m = info.value.rcMonitor;
  const RECT& work = info.value.rcWork;
  MINMAXINFO mmi{};
  mmi.ptMaxSize = POINT{work.right - work.left, work.bottom - work.top};
  mmi.ptMaxPosition = POINT{work.left - m.left, work.top - m.top};
  mmi.ptMaxTrackSize = POINT{m.right - m.left + 16, m.bottom - m.top + 16};
  send_message(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<std::intptr_t>(&mmi));
  {
    std::lock_guard guard(state_->mutex);
    Window* w = state_->live_window(hwnd);
    if (!w) return;
    w->iconic = false;
    w->visible = true;
    ChromeWindow& c = state_->chrome.windows[hwnd];
    c.zoomed = true;
    c.restore_zoomed = false;
  }
  const std::int32_t x = m.left + mmi.ptMaxPosition.x;
  const std::int32_t y = m.top + mmi.ptMaxPosition.y;
  move_window(hwnd, HWND_TOP, RECT{x, y, x + mmi.ptMaxSize.x, y + mmi.ptMaxSize.y},
              SWP_NOZORDER | SWP_NOACTIVATE, SIZE_MAXIMIZED);
}

Result<bool> SimChrome::show_window(Hwnd hwnd, std::int32_t cmd) {
  if (cmd != SW_MAXIMIZE && cmd != SW_MINIMIZE && cmd != SW_RESTORE) return gui_->show_window(hwnd, cmd);
  bool was_visible = false, iconic = false, zoomed = false, restore_zoomed = false;
  RECT normal{};
  std::uint32_t style = 0;
  {
    std::lock_guard guard(state_->mutex);
    Window* w = state_->live_window(hwnd);
    auto g = state_->gui.geometry.find(hwnd);
    if (!w || g == state_->gui.geometry.end()) return fail<bool>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
    ChromeWindow& c = state_->chrome.windows[hwnd];
    was_visible = w->visible;
    iconic = w->iconic;
    zoomed = c.zoomed;
    restore_zoomed = c.restore_zoomed;
    style = w->style;
    if (!c.normal && !iconic && !zoomed) c.normal = g->second.rect;
    normal = c.normal.value_or(g->second.rect);
    state_->note("show", fmt::format("{}", cmd), hwnd);
  }
  if (cmd == SW_MAXIMIZE) {
    // Without a maximise box the system leaves the window as it is.
    if ((style & WS_MAXIMIZEBOX) && (iconic || !zoomed)) maximise(hwnd);
  } else if (cmd == SW_MINIMIZE) {
    if (!iconic) {
      {
        std::lock_guard guard(state_->mutex);
        Window* w = state_->live_window(hwnd);
        if (!w) return Result<bool>::success(was_visible);
        ChromeWindow& c = state_->chrome.windows[hwnd];
        c.restore_zoomed = c.zoomed;
        c.zoomed = false;
        w->iconic = true;
        w->visible = true;
        state_->gui.geometry[hwnd].rect = PARKED;
      }
      send_message(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
    }
  } else if (iconic || zoomed) {
    {
      std::lock_guard guard(state_->mutex);
      if (Window* w = state_->live_window(hwnd)) {
        w->iconic = false;
        w->visible = true;
      }
      state_->chrome.windows[hwnd].zoomed = false;
    }
    if (iconic && restore_zoomed) {
      maximise(hwnd);
    } else {
      move_window(hwnd, HWND_TOP, normal, SWP_NOZORDER | SWP_NOACTIVATE, SIZE_RESTORED);
    }
  }
  return Result<bool>::success(was_visible);
}

Result<bool> SimChrome::set_window_pos(Hwnd hwnd, Hwnd after, std::int32_t x, std::int32_t y,
                                       std::int32_t cx, std::int32_t cy, std::uint32_t flags) {
  const auto before = gui_->get_window_rect(hwnd);
  if (!before.ok()) return fail<bool>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  RECT to = before.value;
  if (!(flags & SWP_NOMOVE)) to = RECT{x, y, x + (to.right - to.left), y + (to.bottom - to.top)};
  if (!(flags & SWP_NOSIZE)) to.right = to.left + cx, to.bottom = to.top + cy;
  bool zoomed = false;
  {
    std::lock_guard guard(state_->mutex);
    zoomed = state_->chrome.windows[hwnd].zoomed;
  }
  move_window(hwnd, after, to, flags, zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED);
  return Result<bool>::success(true);
}

Result<bool> SimChrome::get_window_placement(Hwnd hwnd, WINDOWPLACEMENT& placement) {
  if (placement.length != sizeof(WINDOWPLACEMENT)) return fail<bool>(ERROR_INVALID_PARAMETER, "length");
  std::lock_guard guard(state_->mutex);
  const Window* w = state_->live_window(hwnd);
  auto g = state_->gui.geometry.find(hwnd);
  if (!w || g == state_->gui.geometry.end()) return fail<bool>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  const ChromeWindow& c = state_->chrome.windows[hwnd];
  placement.flags = c.restore_zoomed ? WPF_RESTORETOMAXIMIZED : 0;
  placement.showCmd = w->iconic ? SW_SHOWMINIMIZED : c.zoomed ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  placement.ptMinPosition = POINT{-1, -1};
  placement.ptMaxPosition = POINT{-1, -1};
  placement.rcNormalPosition = c.normal.value_or(g->second.rect);
  return Result<bool>::success(true);
}

Result<bool> SimChrome::set_window_placement(Hwnd hwnd, const WINDOWPLACEMENT& placement) {
  if (placement.length != sizeof(WINDOWPLACEMENT)) return fail<bool>(ERROR_INVALID_PARAMETER, "length");
  {
    std::lock_guard guard(state_->mutex);
    Window* w = state_->live_window(hwnd);
    if (!w || !state_->gui.geometry.count(hwnd)) return fail<bool>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
    ChromeWindow& c = state_->chrome.windows[hwnd];
    c.normal = placement.rcNormalPosition;
    c.zoomed = false;
    w->iconic = false;
    state_->note("placement", fmt::format("{}", placement.showCmd), hwnd);
  }
  if (placement.showCmd == SW_SHOWMAXIMIZED) {
    move_window(hwnd, HWND_TOP, placement.rcNormalPosition, SWP_NOZORDER | SWP_NOACTIVATE, SIZE_RESTORED);
    maximise(hwnd);
  } else if (placement.showCmd == SW_SHOWMINIMIZED) {
    show_window(hwnd, SW_MINIMIZE);
  } else {
    move_window(hwnd, HWND_TOP, placement.rcNormalPosition, SWP_NOZORDER | SWP_NOACTIVATE, SIZE_RESTORED);
  }
  return Result<bool>::success(true);
}

Result<bool> SimChrome::enum_display_monitors(const std::function<bool(Handle, const RECT&)>& each) {
  std::vector<Monitor> monitors;
  {
    std::lock_guard guard(state_->mutex);
    if (state_->chrome.fail_enum) return fail<bool>(ERROR_INVALID_PARAMETER, "enumeration refused");
    monitors = state_->gui.monitors;
  }
  for (const Monitor& m : monitors) {
    if (!each(m.handle, m.rect)) break;
  }
  return Result<bool>::success(true);
}

Result<Handle> SimChrome::get_system_menu(Hwnd hwnd, bool revert) {
  std::lock_guard guard(state_->mutex);
  if (!state_->live_window(hwnd)) return fail<Handle>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  auto& menus = state_->chrome.menus;
  for (auto& [handle, menu] : menus) {
    if (menu.owner != hwnd) continue;
    if (!revert) return Result<Handle>::success(handle);
    menus.erase(handle);
    break;
  }
  if (revert) return Result<Handle>::success(0);
  const Handle handle = state_->chrome.next_menu;
  state_->chrome.next_menu += 4;
  SystemMenu menu{hwnd, {}, std::nullopt};
  for (std::uint32_t cmd : {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_CLOSE})
    menu.items[cmd] = MF_ENABLED;
  menus.emplace(handle, std::move(menu));
  return Result<Handle>::success(handle);
}

Result<std::int32_t> SimChrome::enable_menu_item(Handle menu, std::uint32_t item, std::uint32_t flags) {
  std::lock_guard guard(state_->mutex);
  auto m = state_->chrome.menus.find(menu);
  if (m == state_->chrome.menus.end()) return fail<std::int32_t>(ERROR_INVALID_HANDLE, "no such menu");
  auto it = m->second.items.find(item);
  if (it == m->second.items.end()) return Result<std::int32_t>::success(-1);
  const auto before = static_cast<std::int32_t>(it->second);
  it->second = flags & MF_GRAYED;
  return Result<std::int32_t>::success(before);
}

Result<bool> SimChrome::set_menu_default_item(Handle menu, std::uint32_t item, bool by_position) {
  std::lock_guard guard(state_->mutex);
  auto m = state_->chrome.menus.find(menu);
  if (m == state_->chrome.menus.end() || by_position) return fail<bool>(ERROR_INVALID_HANDLE, "no such menu");
  m->second.default_item = item;
  return Result<bool>::success(true);
}

Result<std::int32_t> SimChrome::track_popup_menu(Handle menu, std::uint32_t flags, std::int32_t x,
                                                 std::int32_t y, Hwnd owner) {
  std::function<void()> during;
  std::int32_t choice = 0;
  {
    std::lock_guard guard(state_->mutex);
    auto m = state_->chrome.menus.find(menu);
    if (m == state_->chrome.menus.end()) return fail<std::int32_t>(ERROR_INVALID_HANDLE, "no such menu");
    if (!state_->live_window(owner)) return fail<std::int32_t>(ERROR_INVALID_WINDOW_HANDLE, "no owner");
    state_->chrome.shown.push_back(ShownMenu{owner, x, y, flags, m->second.items});
    state_->note("menu", fmt::format("shown at {},{}", x, y), owner);
    during = std::exchange(state_->chrome.during_menu, {});
    choice = std::exchange(state_->chrome.menu_choice, 0);
  }
  // The menu's own message loop: what the user does meanwhile reaches the
  // window's procedure from in here.
  if (during) during();
  if (!(flags & TPM_RETURNCMD)) return Result<std::int32_t>::success(choice != 0);
  return Result<std::int32_t>::success(choice);
}

Result<bool> SimChrome::post_message(Hwnd hwnd, std::uint32_t msg, std::uintptr_t wparam,
                                     std::intptr_t lparam) {
  std::lock_guard guard(state_->mutex);
  if (!state_->live_window(hwnd)) return fail<bool>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  if (state_->chrome.fail_posts) return fail<bool>(ERROR_NOT_ENOUGH_MEMORY, "message queue full");
  state_->chrome.posted.push_back(MSG{hwnd, msg, wparam, lparam, 0, POINT{0, 0}, 0});
  state_->note("post", fmt::format("message {}", msg), hwnd);
  return Result<bool>::success(true);
}

int SimChrome::deliver_posted() {
  int delivered = 0;
  for (;;) {
    MSG m{};
    {
      std::lock_guard guard(state_->mutex);
      if (state_->chrome.posted.empty()) return delivered;
      m = state_->chrome.posted.front();
      state_->chrome.posted.pop_front();
    }
    send_message(m.hwnd, m.message, m.wParam, m.lParam);
    ++delivered;
  }
}

std::vector<MSG> SimChrome::posted_to(Hwnd hwnd) const {
  std::lock_guard guard(state_->mutex);
  std::vector<MSG> out;
  for (const MSG& m : state_->chrome.posted) {
    if (m.hwnd == hwnd) out.push_back(m);
  }
  return out;
}

std::size_t SimChrome::posted() const {
  std::lock_guard guard(state_->mutex);
  return state_->chrome.posted.size();
}

Result<std::uint32_t> SimChrome::register_window_message(const std::u16string& name) {
  {
    std::lock_guard guard(state_->mutex);
    if (state_->chrome.fail_register || name.empty())
      return fail<std::uint32_t>(ERROR_NOT_ENOUGH_MEMORY, "atom table full");
  }
  // Window messages and clipboard formats share one table of names.
  return Result<std::uint32_t>::success(atoms_->register_clipboard_format(name));
}

Result<bool> SimChrome::track_mouse_event(const TRACKMOUSEEVENT& request) {
  std::lock_guard guard(state_->mutex);
  if (request.cbSize != sizeof(TRACKMOUSEEVENT)) return fail<bool>(ERROR_INVALID_PARAMETER, "cbSize");
  if (!state_->live_window(request.hwndTrack)) return fail<bool>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  state_->note("track", fmt::format("{:#x}", request.dwFlags), request.hwndTrack);
  return Result<bool>::success(true);
}

Result<std::intptr_t> SimChrome::sh_app_bar_message(std::uint32_t msg, APPBARDATA& data) {
  std::lock_guard guard(state_->mutex);
  if (data.cbSize != sizeof(APPBARDATA)) return Result<std::intptr_t>::success(0);
  const ChromeState& c = state_->chrome;
  if (msg == ABM_GETSTATE) {
    state_->note("appbar", "state");
    return Result<std::intptr_t>::success(c.autohide ? ABS_AUTOHIDE : 0);
  }
  if (msg == ABM_GETAUTOHIDEBAREX) {
    state_->note("appbar", fmt::format("edge {}", data.uEdge));
    for (const AppBar& bar : c.bars) {
      if (bar.edge == data.uEdge && same(bar.monitor, data.rc))
        return Result<std::intptr_t>::success(static_cast<std::intptr_t>(bar.bar));
    }
  }
  return Result<std::intptr_t>::success(0);
}

Result<std::int32_t> SimChrome::dwm_set_window_attribute(Hwnd hwnd, std::uint32_t attribute,
                                                         std::int32_t value) {
  std::lock_guard guard(state_->mutex);
  if (!state_->live_window(hwnd)) return Result<std::int32_t>::success(HRESULT_E_HANDLE);
  if (attribute != DWMWA_WINDOW_CORNER_PREFERENCE || !state_->chrome.dwm_knows_corners)
    return Result<std::int32_t>::success(E_INVALIDARG);
  state_->chrome.windows[hwnd].corner = value;
  state_->note("dwm", fmt::format("corner {}", value), hwnd);
  return Result<std::int32_t>::success(0);
}

Result<std::int32_t> SimChrome::dwm_extend_frame_into_client_area(Hwnd hwnd, const MARGINS& margins) {
  std::lock_guard guard(state_->mutex);
  if (!state_->live_window(hwnd)) return Result<std::int32_t>::success(HRESULT_E_HANDLE);
  state_->chrome.windows[hwnd].margins = margins;
  state_->note("dwm", "margins", hwnd);
  return Result<std::int32_t>::success(0);
}

Result<bool> SimChrome::set_foreground_window(Hwnd hwnd) {
  {
    std::lock_guard guard(state_->mutex);
    const Window* front = state_->live_window(state_->foreground);
    // A thread attached to the foreground thread shares its right.
    if (front && state_->live_window(hwnd) &&
        state_->chrome.attached.count({caller_thread_id(), front->tid})) {
      state_->take_keyboard_from_menus();
      state_->foreground = hwnd;
      state_->note("foreground", "set through attached input", hwnd);
      return Result<bool>::success(true);
    }
  }
  return windows_->set_foreground_window(hwnd);
}

Result<Tid> SimChrome::get_window_thread_id(Hwnd hwnd) {
  const auto owner = windows_->get_window_thread_process_id(hwnd);
  return Result<Tid>{owner.value.thread, owner.last_error, owner.error_text};
}

Result<bool> SimChrome::attach_thread_input(Tid own, Tid other, bool attach) {
  std::lock_guard guard(state_->mutex);
  auto& ledger = state_->chrome.attached;
  state_->note("attach", fmt::format("{} {} {}", attach ? "on" : "off", own, other));
  if (attach) {
    if (state_->chrome.refuse_attach || own == other) return fail<bool>(ERROR_ACCESS_DENIED, "attach refused");
    ledger.insert({own, other});
    return Result<bool>::success(true);
  }
  if (!ledger.erase({own, other})) return fail<bool>(ERROR_INVALID_PARAMETER, "not attached");
  return Result<bool>::success(true);
}

Result<bool> SimChrome::allow_set_foreground_window(std::uint32_t pid) {
  std::lock_guard guard(state_->mutex);
  if (state_->locked) return fail<bool>(ERROR_ACCESS_DENIED, "secure desktop");
  state_->note("foreground", fmt::format("allowed {:#x}", pid));
  return Result<bool>::success(true);
}

Result<bool> SimChrome::flash_window_ex(const FLASHWINFO& info) {
  std::lock_guard guard(state_->mutex);
  if (info.cbSize != sizeof(FLASHWINFO)) return fail<bool>(ERROR_INVALID_PARAMETER, "cbSize");
  if (!state_->live_window(info.hwnd)) return fail<bool>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  state_->note("flash", fmt::format("{} {} {}", info.dwFlags, info.uCount, info.dwTimeout), info.hwnd);
  return Result<bool>::success(true);
}

void SimChrome::adopt_window(Hwnd hwnd, RECT rect, std::uint32_t style) {
  std::lock_guard guard(state_->mutex);
  Window w;
  w.hwnd = hwnd;
  w.pid = state_->own_pid;
  w.tid = caller_thread_id();
  w.class_name = u"QWindow";
  w.style = style;
  state_->windows[hwnd] = std::move(w);
  Geometry g;
  g.rect = rect;
  state_->gui.geometry[hwnd] = std::move(g);
  std::erase(state_->gui.z_order, hwnd);
  state_->gui.z_order.insert(state_->gui.z_order.begin(), hwnd);
  state_->chrome.windows[hwnd] = ChromeWindow{};
}

void SimChrome::script_menu(std::int32_t choice, std::function<void()> during) {
  std::lock_guard guard(state_->mutex);
  state_->chrome.menu_choice = choice;
  state_->chrome.during_menu = std::move(during);
}

std::vector<ShownMenu> SimChrome::menus_shown() const {
  std::lock_guard guard(state_->mutex);
  return state_->chrome.shown;
}

std::optional<std::uint32_t> SimChrome::menu_default(Hwnd owner) const {
  std::lock_guard guard(state_->mutex);
  for (const auto& [handle, menu] : state_->chrome.menus) {
    if (menu.owner == owner) return menu.default_item;
  }
  return std::nullopt;
}

Hwnd SimChrome::add_auto_hide_bar(RECT monitor, std::uint32_t edge) {
  std::lock_guard guard(state_->mutex);
  const Hwnd bar = state_->chrome.next_bar;
  state_->chrome.next_bar += 2;
  state_->chrome.bars.push_back(AppBar{monitor, edge, bar});
  state_->chrome.autohide = true;
  return bar;
}

void SimChrome::set_auto_hide(bool on) { knob(&ChromeState::autohide, on); }

void SimChrome::fail_posts(bool fails) { knob(&ChromeState::fail_posts, fails); }

void SimChrome::fail_register(bool fails) { knob(&ChromeState::fail_register, fails); }

void SimChrome::fail_monitor_enum(bool fails) { knob(&ChromeState::fail_enum, fails); }

void SimChrome::refuse_attach(bool refuses) { knob(&ChromeState::refuse_attach, refuses); }

void SimChrome::dwm_knows_corners(bool knows) { knob(&ChromeState::dwm_knows_corners, knows); }

std::optional<std::int32_t> SimChrome::corner_of(Hwnd hwnd) const {
  std::lock_guard guard(state_->mutex);
  auto it = state_->chrome.windows.find(hwnd);
  return it == state_->chrome.windows.end() ? std::nullopt : it->second.corner;
}

std::optional<MARGINS> SimChrome::margins_of(Hwnd hwnd) const {
  std::lock_guard guard(state_->mutex);
  auto it = state_->chrome.windows.find(hwnd);
  return it == state_->chrome.windows.end() ? std::nullopt : it->second.margins;
}

std::set<std::pair<Tid, Tid>> SimChrome::attached() const {
  std::lock_guard guard(state_->mutex);
  return state_->chrome.attached;
}

std::uint32_t SimChrome::style_of(Hwnd hwnd) const {
  std::lock_guard guard(state_->mutex);
  const Window* w = state_->window(hwnd);
  return w ? w->style : 0;
}

}  // namespace quorvel::platform::sim

namespace quorvel::platform {

std::shared_ptr<ChromeApi> chrome_api() {
  const auto desktop = simulated_desktop();
  return desktop ? desktop->chrome() : nullptr;
}

}  // namespace quorvel::platform
