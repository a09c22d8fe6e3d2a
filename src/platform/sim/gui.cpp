#include "platform/sim/gui.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "platform/backend.h"
#include "platform/rechteck_mass.h"
#include "platform/sim/desktop.h"

namespace quorvel::platform::sim {
namespace {

constexpr std::uint32_t ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr std::int32_t E_FAIL = static_cast<std::int32_t>(0x80004005);
constexpr std::int32_t SW_SHOWNORMAL = 1;
constexpr std::int32_t SW_SHOW = 5;

template <class T>
Result<T> fail(std::uint32_t code, const char* what) {
  return Result<T>::failure(code, what);
}

bool inside(const RECT& r, std::int32_t x, std::int32_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// A countdown knob: true when this call is the one set to fail.
bool due(std::optional<int>& countdown) {
  if (!countdown) return false;
  if (--*countdown > 0) return false;
  countdown.reset();
  return true;
}

}  // namespace

bool RegionShape::contains(std::int32_t x, std::int32_t y) const {
  if (kind == Kind::combined) {
    const bool in_a = a->contains(x, y);
    const bool in_b = b->contains(x, y);
    switch (mode) {
      case RGN_AND: return in_a && in_b;
      case RGN_OR: return in_a || in_b;
      case RGN_DIFF: return in_a && !in_b;
      default: return in_a != in_b;  // RGN_XOR
    }
  }
  if (!inside(box, x, y)) return false;
  // Corners: the pixel's centre against the quarter ellipse of the corner.
  const double rx = corner_w / 2.0;
  const double ry = corner_h / 2.0;
  if (rx <= 0 || ry <= 0) return true;
  const double px = x + 0.5;
  const double py = y + 0.5;
  const double cx = px < box.left + rx ? box.left + rx : px > box.right - rx ? box.right - rx : px;
  const double cy = py < box.top + ry ? box.top + ry : py > box.bottom - ry ? box.bottom - ry : py;
  const double nx = (px - cx) / rx;
  const double ny = (py - cy) / ry;
  return nx * nx + ny * ny <= 1.0;
}

bool RegionShape::empty() const {
  if (kind == Kind::round_rect) return box.right <= box.left || box.bottom <= box.top;
  return mode == RGN_AND || mode == RGN_DIFF ? a->empty() : a->empty() && b->empty();
}

Result<Handle> SimGui::monitor_from_window(Hwnd hwnd, std::uint32_t flags) {
  std::lock_guard guard(state_->mutex);
  auto& gui = state_->gui;
  auto it = gui.geometry.find(hwnd);
  if (!state_->live_window(hwnd) || it == gui.geometry.end())
    return fail<Handle>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  const RECT& r = it->second.rect;
  const Monitor* best = nullptr;
  std::int64_t best_overlap = 0;
  for (const Monitor& m : gui.monitors) {
    if (const auto o = overlap(r, m.rect); o > best_overlap) {
      best = &m;
      best_overlap = o;
    }
  }
  if (!best && flags == MONITOR_DEFAULTTONEAREST) {
    std::int64_t best_distance = std::numeric_limits<std::int64_t>::max();
    for (const Monitor& m : gui.monitors) {
      if (const auto d = distance(r, m.rect); d < best_distance) {
        best = &m;
        best_distance = d;
      }
    }
  }
  if (!best && flags == MONITOR_DEFAULTTOPRIMARY && !gui.monitors.empty()) best = &gui.monitors[0];
  return Result<Handle>::success(best ? best->handle : 0);
}

Result<MonitorInfo> SimGui::get_monitor_info(Handle monitor) {
  std::lock_guard guard(state_->mutex);
  auto& gui = state_->gui;
  if (gui.monitor_info_fails) return fail<MonitorInfo>(ERROR_INVALID_PARAMETER, "monitor query refused");
  for (const Monitor& m : gui.monitors) {
    if (m.handle == monitor)
      return Result<MonitorInfo>::success({m.rect, m.work, m.primary ? 1u : 0u});
  }
  return fail<MonitorInfo>(ERROR_INVALID_HANDLE, "no such monitor");
}

Result<RECT> SimGui::get_window_rect(Hwnd hwnd) {
  std::lock_guard guard(state_->mutex);
  auto it = state_->gui.geometry.find(hwnd);
  if (!state_->live_window(hwnd) || it == state_->gui.geometry.end())
    return fail<RECT>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  return Result<RECT>::success(it->second.rect);
}

Result<std::int32_t> SimGui::dwm_extended_frame_bounds(Hwnd hwnd, RECT& out) {
  std::lock_guard guard(state_->mutex);
  auto it = state_->gui.geometry.find(hwnd);
  if (!state_->live_window(hwnd) || it == state_->gui.geometry.end())
    return Result<std::int32_t>{HRESULT_E_HANDLE, ERROR_INVALID_WINDOW_HANDLE, "no such window"};
  if (state_->gui.dwm_fails) return Result<std::int32_t>{E_FAIL, ERROR_SUCCESS, {}};
  out = it->second.frame_bounds.value_or(it->second.rect);
  return Result<std::int32_t>::success(0);
}

Result<Hwnd> SimGui::window_from_point(POINT at) {
  std::lock_guard guard(state_->mutex);
  return Result<Hwnd>::success(hit(at));
}

Result<Hwnd> SimGui::get_ancestor(Hwnd hwnd, std::uint32_t flags) {
  std::lock_guard guard(state_->mutex);
  const Window* w = state_->live_window(hwnd);
  if (!w) return fail<Hwnd>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  if (flags == GA_PARENT) return Result<Hwnd>::success(w->parent);
  if (flags != GA_ROOT && flags != GA_ROOTOWNER) return fail<Hwnd>(ERROR_INVALID_PARAMETER, "unknown ancestor");
  // No window here has an owner apart from its parent: both roots are the
  // top-level window.
  while (w->parent) {
    const Window* oben = state_->live_window(w->parent);
    if (!oben) break;
    w = oben;
  }
  return Result<Hwnd>::success(w->hwnd);
}

Result<bool> SimGui::client_to_screen(Hwnd hwnd, POINT& point) {
  std::lock_guard guard(state_->mutex);
  auto it = state_->gui.geometry.find(hwnd);
  if (!state_->live_window(hwnd) || it == state_->gui.geometry.end())
    return fail<bool>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  const POINT versatz = it->second.client_offset.value_or(POINT{0, 0});
  point.x += it->second.rect.left + versatz.x;
  point.y += it->second.rect.top + versatz.y;
  return Result<bool>::success(true);
}

Result<bool> SimGui::enum_display_monitors(Handle dc, const RECT* clip, const MonitorEnumProc& proc,
                                           std::intptr_t data) {
  std::vector<Monitor> monitore;
  {
    std::lock_guard guard(state_->mutex);
    if (dc != 0) return fail<bool>(ERROR_INVALID_PARAMETER, "only the whole desktop is modelled");
    if (state_->gui.monitor_enum_fails) return fail<bool>(ERROR_INVALID_PARAMETER, "monitors not readable");
    monitore = state_->gui.monitors;
  }
  // The callbacks run unlocked: they may ask the desktop again.
  for (const Monitor& m : monitore) {
    RECT r = m.rect;
    if (clip) {
      r = RECT{std::max(r.left, clip->left), std::max(r.top, clip->top), std::min(r.right, clip->right),
               std::min(r.bottom, clip->bottom)};
      if (r.right <= r.left || r.bottom <= r.top) continue;
    }
    if (proc(m.handle, 0, r, data) == 0) break;
  }
  return Result<bool>::success(true);
}

Result<std::int32_t> SimGui::dwm_cloaked(Hwnd hwnd, std::uint32_t& out) {
  std::lock_guard guard(state_->mutex);
  if (!state_->live_window(hwnd)) return Result<std::int32_t>{HRESULT_E_HANDLE, ERROR_INVALID_WINDOW_HANDLE, "no such window"};
  if (state_->gui.dwm_fails) return Result<std::int32_t>{E_FAIL, ERROR_SUCCESS, {}};
  auto it = state_->gui.geometry.find(hwnd);
  out = it == state_->gui.geometry.end() ? 0 : it->second.cloaked;
  return Result<std::int32_t>::success(0);
}

Result<std::uint16_t> SimGui::register_class(const std::u16string& name, Handle instance,
                                             std::uintptr_t window_proc) {
  std::lock_guard guard(state_->mutex);
  auto& gui = state_->gui;
  if (name.empty()) return fail<std::uint16_t>(ERROR_INVALID_PARAMETER, "class without a name");
  const auto [it, fresh] = gui.classes.try_emplace({name, instance}, WindowClass{gui.next_atom, window_proc});
  if (!fresh) return fail<std::uint16_t>(ERROR_CLASS_ALREADY_EXISTS, "class already registered");
  ++gui.next_atom;
  state_->note("class", "registered");
  return Result<std::uint16_t>::success(it->second.atom);
}

Result<bool> SimGui::unregister_class(const std::u16string& name, Handle instance) {
  std::lock_guard guard(state_->mutex);
  auto& gui = state_->gui;
  auto it = gui.classes.find({name, instance});
  if (it == gui.classes.end()) return fail<bool>(ERROR_CLASS_DOES_NOT_EXIST, "no such class");
  for (const auto& [hwnd, g] : gui.geometry) {
    const Window* w = state_->live_window(hwnd);
    if (w && w->class_name == name && w->pid == state_->own_pid)
      return fail<bool>(ERROR_CLASS_HAS_WINDOWS, "class still has windows");
  }
  gui.classes.erase(it);
  state_->note("class", "unregistered");
  return Result<bool>::success(true);
}

Result<Hwnd> SimGui::create_window_ex(std::uint32_t ex_style, const std::u16string& class_name,
                                      const std::u16string& /*title*/, std::uint32_t style,
                                      std::int32_t x, std::int32_t y, std::int32_t w,
                                      std::int32_t h, Hwnd parent, Handle instance) {
  std::lock_guard guard(state_->mutex);
  auto& gui = state_->gui;
  if (!gui.classes.count({class_name, instance}))
    return fail<Hwnd>(ERROR_CANNOT_FIND_WND_CLASS, "class not registered");
  if (parent && !state_->live_window(parent))
    return fail<Hwnd>(ERROR_INVALID_WINDOW_HANDLE, "no such parent");
  if (due(gui.fail_create_at)) return fail<Hwnd>(ERROR_NOT_ENOUGH_MEMORY, "out of window memory");
  Window& win = add_caller_window(*state_, class_name, parent);
  win.style = style;
  win.visible = (style & WS_VISIBLE) != 0;
  const Hwnd hwnd = win.hwnd;
  Geometry g;
  g.rect = RECT{x, y, x + w, y + h};
  g.ex_style = ex_style;
  g.window_proc = gui.classes.at({class_name, instance}).window_proc;
  gui.geometry.emplace(hwnd, std::move(g));
  // A new window opens at the top of its band.
  gui.z_order.insert(band_top(ex_style & WS_EX_TOPMOST), hwnd);
  return Result<Hwnd>::success(hwnd);
}

std::vector<Hwnd>::iterator SimGui::band_top(bool topmost) {
  auto& z = state_->gui.z_order;
  return topmost ? z.begin() : std::find_if(z.begin(), z.end(), [&](Hwnd o) { return !is_topmost(o); });
}

void SimGui::free_region_of(Geometry& g) {
  if (g.region) state_->gui.gdi.erase(g.region);
  g.region = 0;
}

Result<bool> SimGui::destroy_window(Hwnd hwnd) {
  std::lock_guard guard(state_->mutex);
  auto& gui = state_->gui;
  Window* w = state_->live_window(hwnd);
  if (!w) return fail<bool>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  if (w->tid != caller_thread_id()) return fail<bool>(ERROR_ACCESS_DENIED, "window of another thread");
  w->alive = false;
  w->visible = false;
  if (auto it = gui.geometry.find(hwnd); it != gui.geometry.end()) {
    free_region_of(it->second);
    gui.geometry.erase(it);
  }
  std::erase(gui.z_order, hwnd);
  if (state_->foreground == hwnd) state_->foreground = 0;
  state_->note("window", "destroyed", hwnd);
  return Result<bool>::success(true);
}

Result<bool> SimGui::show_window(Hwnd hwnd, std::int32_t cmd) {
  std::lock_guard guard(state_->mutex);
  Window* w = state_->live_window(hwnd);
  if (!w) return fail<bool>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  const bool was_visible = w->visible;
  w->visible = cmd != SW_HIDE;
  if (auto g = state_->gui.geometry.find(hwnd); g != state_->gui.geometry.end() && w->visible && !was_visible)
    g->second.needs_paint = true;
  state_->note("window", w->visible ? "shown" : "hidden", hwnd);
  if (cmd == SW_SHOW || cmd == SW_SHOWNORMAL) {
    state_->take_keyboard_from_menus();
    state_->foreground = hwnd;
    state_->note("foreground", "shown and activated", hwnd);
  }
  // ShowWindow answers whether the window was visible before.
  return Result<bool>::success(was_visible);
}

Result<bool> SimGui::set_window_pos(Hwnd hwnd, Hwnd after, std::int32_t x, std::int32_t y,
                                    std::int32_t cx, std::int32_t cy, std::uint32_t flags) {
  std::lock_guard guard(state_->mutex);
  auto& gui = state_->gui;
  Window* w = state_->live_window(hwnd);
  auto it = gui.geometry.find(hwnd);
  if (!w || it == gui.geometry.end()) return fail<bool>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  Geometry& g = it->second;
  if (!(flags & SWP_NOMOVE)) {
    const std::int32_t width = g.rect.right - g.rect.left;
    const std::int32_t height = g.rect.bottom - g.rect.top;
    g.rect = RECT{x, y, x + width, y + height};
  }
  if (!(flags & SWP_NOSIZE)) g.rect = RECT{g.rect.left, g.rect.top, g.rect.left + cx, g.rect.top + cy};
  if (!(flags & SWP_NOZORDER)) {
    if (after == HWND_TOPMOST) g.ex_style |= WS_EX_TOPMOST;
    if (after == HWND_NOTOPMOST || after == HWND_BOTTOM) g.ex_style &= ~WS_EX_TOPMOST;
    std::erase(gui.z_order, hwnd);
    auto at = band_top(g.ex_style & WS_EX_TOPMOST);
    if (after == HWND_BOTTOM) at = gui.z_order.end();
    if (after != HWND_TOP && after != HWND_BOTTOM && after != HWND_TOPMOST && after != HWND_NOTOPMOST) {
      // Right below the given window, in its band.
      auto below = std::find(gui.z_order.begin(), gui.z_order.end(), after);
      if (below != gui.z_order.end()) {
        g.ex_style = is_topmost(after) ? g.ex_style | WS_EX_TOPMOST : g.ex_style & ~WS_EX_TOPMOST;
        at = below + 1;
      }
    }
    gui.z_order.insert(at, hwnd);
  }
  if (flags & SWP_SHOWWINDOW) w->visible = true;
  if (flags & SWP_HIDEWINDOW) w->visible = false;
  if (!(flags & SWP_NOACTIVATE) && w->visible) {
    state_->take_keyboard_from_menus();
    state_->foreground = hwnd;
    state_->note("foreground", "activated by SetWindowPos", hwnd);
  }
  state_->note("window", "positioned", hwnd);
  return Result<bool>::success(true);
}

Result<Handle> SimGui::begin_defer_window_pos(std::int32_t size_hint) {
  std::lock_guard guard(state_->mutex);
  auto& gui = state_->gui;
  if (size_hint < 0 || gui.defer_fails == DeferStep::begin)
    return fail<Handle>(ERROR_NOT_ENOUGH_MEMORY, "no batch");
  const Handle batch = gui.next_batch;
  gui.next_batch += 4;
  gui.batches.emplace(batch, std::vector<DeferredPos>{});
  return Result<Handle>::success(batch);
}

Result<Handle> SimGui::defer_window_pos(Handle batch, Hwnd hwnd, Hwnd after, std::int32_t x,
                                        std::int32_t y, std::int32_t cx, std::int32_t cy,
                                        std::uint32_t flags) {
  std::lock_guard guard(state_->mutex);
  auto& gui = state_->gui;
  auto it = gui.batches.find(batch);
  if (it == gui.batches.end()) return fail<Handle>(ERROR_INVALID_HANDLE, "no such batch");
  if (!state_->live_window(hwnd) || !gui.geometry.count(hwnd)) {
    gui.batches.erase(it);
    return fail<Handle>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  }
  it->second.push_back(DeferredPos{hwnd, after, x, y, cx, cy, flags});
  return Result<Handle>::success(batch);
}

Result<bool> SimGui::end_defer_window_pos(Handle batch) {
  std::lock_guard guard(state_->mutex);
  auto& gui = state_->gui;
  auto it = gui.batches.find(batch);
  if (it == gui.batches.end()) return fail<bool>(ERROR_INVALID_HANDLE, "no such batch");
  const std::vector<DeferredPos> moves = std::move(it->second);
  gui.batches.erase(it);
  if (gui.defer_fails == DeferStep::end) return fail<bool>(ERROR_ACCESS_DENIED, "batch refused");
  for (const DeferredPos& m : moves) set_window_pos(m.hwnd, m.after, m.x, m.y, m.cx, m.cy, m.flags);
  ++gui.batches_applied;
  state_->note("window", "batch applied");
  return Result<bool>::success(true);
}

namespace {

Result<Handle> add_waitable(Waits& w, Waitable object) {
  std::lock_guard guard(w.mutex);
  const Handle h = w.next;
  w.next += 4;
  w.objects.emplace(h, object);
  return Result<Handle>::success(h);
}

}  // namespace

Result<Handle> SimGui::create_event(bool manual_reset, bool signalled) {
  return add_waitable(*state_->gui.waits, Waitable{false, manual_reset, signalled, std::nullopt});
}

Result<bool> SimGui::set_event(Handle event) {
  auto& w = *state_->gui.waits;
  std::lock_guard guard(w.mutex);
  auto it = w.objects.find(event);
  if (it == w.objects.end() || it->second.timer) return fail<bool>(ERROR_INVALID_HANDLE, "not an event");
  it->second.signalled = true;
  w.cv.notify_all();
  return Result<bool>::success(true);
}

Result<Handle> SimGui::create_waitable_timer() {
  return add_waitable(*state_->gui.waits, Waitable{true, false, false, std::nullopt});
}

Result<bool> SimGui::set_waitable_timer(Handle timer, std::int64_t due) {
  auto& w = *state_->gui.waits;
  const Micros now = state_->clock->now();
  std::lock_guard guard(w.mutex);
  auto it = w.objects.find(timer);
  if (it == w.objects.end() || !it->second.timer) return fail<bool>(ERROR_INVALID_HANDLE, "not a timer");
  if (due >= 0) return fail<bool>(ERROR_INVALID_PARAMETER, "only relative due times are modelled");
  // 100 ns units, rounded up to the clock's microseconds.
  it->second.due = now + Micros{(-due + 9) / 10};
  it->second.signalled = false;
  return Result<bool>::success(true);
}

Result<bool> SimGui::close_waitable(Handle handle) {
  auto& w = *state_->gui.waits;
  std::lock_guard guard(w.mutex);
  if (!w.objects.erase(handle)) return fail<bool>(ERROR_INVALID_HANDLE, "no such handle");
  return Result<bool>::success(true);
}

Result<std::uint32_t> SimGui::msg_wait(std::span<const Handle> handles, std::uint32_t timeout_ms) {
  const auto waits = state_->gui.waits;
  auto& clock = *state_->clock;
  std::unique_lock lock(waits->mutex);
  for (Handle h : handles)
    if (!waits->objects.count(h)) return Result<std::uint32_t>{WAIT_FAILED, ERROR_INVALID_HANDLE, "no such handle"};
  std::optional<std::size_t> woken;
  const Tid self = caller_thread_id();
  const auto ready = [&] {
    for (std::size_t i = 0; i < handles.size(); ++i) {
      auto it = waits->objects.find(handles[i]);
      if (it == waits->objects.end()) continue;
      Waitable& o = it->second;
      if (o.timer && o.due && *o.due <= clock.now()) {
        o.due.reset();
        o.signalled = true;
      }
      if (o.signalled) {
        if (!o.manual_reset) o.signalled = false;
        woken = i;
        return true;
      }
    }
    // Pending WinEvents count as input, after every handle.
    if (waits->pending.count(self)) {
      woken = handles.size();
      return true;
    }
    return false;
  };
  ++waits->waiting;
  clock.wait_for(waits->cv, lock, Micros{std::int64_t{timeout_ms} * 1000}, ready);
  --waits->waiting;
  return Result<std::uint32_t>::success(woken ? WAIT_OBJECT_0 + static_cast<std::uint32_t>(*woken) : WAIT_TIMEOUT);
}

Result<Handle> SimGui::set_win_event_hook(std::uint32_t event_min, std::uint32_t event_max,
                                          WinEventProc proc, Pid pid, Tid tid,
                                          std::uint32_t flags) {
  if (!proc || event_min > event_max || tid || flags != WINEVENT_OUTOFCONTEXT)
    return fail<Handle>(ERROR_INVALID_PARAMETER, "only process-wide out-of-context hooks");
  auto& w = *state_->gui.waits;
  std::lock_guard guard(w.mutex);
  const Handle h = w.next_hook;
  w.next_hook += 4;
  w.hooks.emplace(h, WinEventHook{event_min, event_max, std::move(proc), pid, caller_thread_id()});
  return Result<Handle>::success(h);
}

Result<bool> SimGui::unhook_win_event(Handle hook) {
  auto& w = *state_->gui.waits;
  std::lock_guard guard(w.mutex);
  if (!w.hooks.erase(hook)) return fail<bool>(ERROR_INVALID_HANDLE, "no such hook");
  return Result<bool>::success(true);
}

Result<bool> SimGui::peek_message(MSG& msg, Hwnd hwnd, std::uint32_t min, std::uint32_t max,
                                  std::uint32_t /*remove*/) {
  std::vector<std::function<void()>> due;
  {
    auto& w = *state_->gui.waits;
    std::lock_guard guard(w.mutex);
    if (auto it = w.pending.find(caller_thread_id()); it != w.pending.end()) {
      due = std::move(it->second);
      w.pending.erase(it);
    }
  }
  // Outside every lock: a callback may call back into the desktop.
  for (auto& call : due) call();
  if (min > WM_PAINT || (max && max < WM_PAINT)) return Result<bool>::success(false);
  std::lock_guard guard(state_->mutex);
  const Tid self = caller_thread_id();
  for (const auto& [window, g] : state_->gui.geometry) {
    const Window* win = state_->live_window(window);
    if (!win || win->tid != self || !win->visible || !g.needs_paint || (hwnd && hwnd != window)) continue;
    // A layered window is painted only once it shows at a constant alpha;
    // before that, and with UpdateLayeredWindow, it has no surface to paint.
    if ((g.ex_style & WS_EX_LAYERED) && !g.constant_alpha) continue;
    msg = MSG{window, WM_PAINT, 0, 0, static_cast<std::uint32_t>(state_->now().count() / 1000), POINT{0, 0}, 0};
    return Result<bool>::success(true);
  }
  return Result<bool>::success(false);
}

Result<std::intptr_t> SimGui::dispatch_message(const MSG& msg) {
  std::uintptr_t proc = 0;
  {
    std::lock_guard guard(state_->mutex);
    auto it = state_->gui.geometry.find(msg.hwnd);
    if (!state_->live_window(msg.hwnd) || it == state_->gui.geometry.end())
      return fail<std::intptr_t>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
    proc = it->second.window_proc;
  }
  if (!proc || proc == DEF_WINDOW_PROC) return def_window_proc(msg.hwnd, msg.message, msg.wParam, msg.lParam);
  return Result<std::intptr_t>::success(
      reinterpret_cast<WindowProc>(proc)(msg.hwnd, msg.message, msg.wParam, msg.lParam));
}

Result<std::intptr_t> SimGui::def_window_proc(Hwnd hwnd, std::uint32_t msg, std::uintptr_t /*wp*/,
                                              std::intptr_t /*lp*/) {
  std::lock_guard guard(state_->mutex);
  auto it = state_->gui.geometry.find(hwnd);
  if (!state_->live_window(hwnd) || it == state_->gui.geometry.end())
    return fail<std::intptr_t>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  if (msg == WM_PAINT) it->second.needs_paint = false;
  return Result<std::intptr_t>::success(0);
}

Result<Handle> SimGui::begin_paint(Hwnd hwnd) {
  std::lock_guard guard(state_->mutex);
  auto& gui = state_->gui;
  auto it = gui.geometry.find(hwnd);
  const Window* w = state_->live_window(hwnd);
  if (!w || it == gui.geometry.end()) return fail<Handle>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  if (w->tid != caller_thread_id()) return fail<Handle>(ERROR_ACCESS_DENIED, "window of another thread");
  Geometry& g = it->second;
  g.needs_paint = false;
  const std::int32_t width = g.rect.right - g.rect.left;
  const std::int32_t height = g.rect.bottom - g.rect.top;
  // The surface keeps what was painted while the window keeps its size.
  if (g.picture.width != width || g.picture.height != height)
    g.picture = Picture{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(std::max(0, width)) * std::max(0, height))};
  const Handle handle = gui.next_gdi;
  gui.next_gdi += 4;
  gui.gdi.emplace(handle, GdiObject{GdiObject::Kind::paint_dc, nullptr, hwnd, 0, 0, {}, 0});
  return Result<Handle>::success(handle);
}

Result<bool> SimGui::end_paint(Hwnd hwnd, Handle dc) {
  std::lock_guard guard(state_->mutex);
  auto& gdi = state_->gui.gdi;
  auto it = gdi.find(dc);
  if (it == gdi.end() || it->second.kind != GdiObject::Kind::paint_dc || it->second.owner != hwnd)
    return fail<bool>(ERROR_INVALID_HANDLE, "not this window's paint DC");
  gdi.erase(it);
  return Result<bool>::success(true);
}

void SimGui::raise_win_event(std::uint32_t event, Hwnd hwnd, std::int32_t object, std::int32_t child) {
  const Pid pid = [&] {
    std::lock_guard guard(state_->mutex);
    const Window* win = state_->live_window(hwnd);
    return win ? win->pid : 0;
  }();
  const auto time = static_cast<std::uint32_t>(state_->clock->now().count() / 1000);
  auto& w = *state_->gui.waits;
  std::lock_guard guard(w.mutex);
  for (const auto& [handle, hook] : w.hooks) {
    if (event < hook.event_min || event > hook.event_max || (hook.pid && hook.pid != pid)) continue;
    w.pending[hook.thread].push_back([proc = hook.proc, handle = handle, event, hwnd, object, child, time] {
      proc(handle, event, hwnd, object, child, 0, time);
    });
  }
  w.cv.notify_all();
}

std::size_t SimGui::win_event_hooks() const {
  std::lock_guard guard(state_->gui.waits->mutex);
  return state_->gui.waits->hooks.size();
}

Result<std::uint32_t> SimGui::get_ex_style(Hwnd hwnd) {
  std::lock_guard guard(state_->mutex);
  auto it = state_->gui.geometry.find(hwnd);
  if (!state_->live_window(hwnd) || it == state_->gui.geometry.end())
    return fail<std::uint32_t>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  return Result<std::uint32_t>::success(it->second.ex_style);
}

Result<bool> SimGui::update_layered_window(Hwnd hwnd, const POINT* at, const SIZE* size,
                                           Handle src_dc, POINT src_at, Blend blend,
                                           std::uint32_t flags) {
  std::lock_guard guard(state_->mutex);
  auto& gui = state_->gui;
  auto it = gui.geometry.find(hwnd);
  if (!state_->live_window(hwnd) || it == gui.geometry.end())
    return fail<bool>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  Geometry& g = it->second;
  if (!(g.ex_style & WS_EX_LAYERED)) return fail<bool>(ERROR_INVALID_PARAMETER, "not a layered window");
  if (flags != ULW_ALPHA || blend.op != AC_SRC_OVER || blend.alpha_format != AC_SRC_ALPHA)
    return fail<bool>(ERROR_INVALID_PARAMETER, "only per-pixel alpha is modelled");
  const std::int32_t w = size ? size->cx : g.rect.right - g.rect.left;
  const std::int32_t h = size ? size->cy : g.rect.bottom - g.rect.top;
  auto dc = gui.gdi.find(src_dc);
  if (dc == gui.gdi.end() || dc->second.kind != GdiObject::Kind::memory_dc || w <= 0 || h <= 0)
    return fail<bool>(ERROR_INVALID_PARAMETER, "no source picture");
  auto bm = gui.gdi.find(dc->second.selected);
  if (bm == gui.gdi.end()) return fail<bool>(ERROR_INVALID_PARAMETER, "source DC holds no bitmap");
  const Picture& src = bm->second.picture;
  if (src_at.x < 0 || src_at.y < 0 || src_at.x + w > src.width || src_at.y + h > src.height)
    return fail<bool>(ERROR_INVALID_PARAMETER, "source outside its bitmap");
  Picture pic{w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h)};
  // The constant alpha scales the premultiplied words as a whole.
  for (std::int32_t row = 0; row < h; ++row) {
    for (std::int32_t col = 0; col < w; ++col) {
      std::uint32_t px = src.pixels[static_cast<std::size_t>(src_at.y + row) * src.width + src_at.x + col];
      if (blend.constant_alpha != 255) {
        std::uint32_t scaled = 0;
        for (int shift = 0; shift < 32; shift += 8)
          scaled |= (((px >> shift) & 0xFF) * blend.constant_alpha / 255) << shift;
        px = scaled;
      }
      pic.pixels[static_cast<std::size_t>(row) * w + col] = px;
    }
  }
  g.picture = std::move(pic);
  const POINT origin = at ? *at : POINT{g.rect.left, g.rect.top};
  g.rect = RECT{origin.x, origin.y, origin.x + w, origin.y + h};
  ++g.layered_updates;
  state_->note("layered", "updated at " + std::to_string(blend.constant_alpha), hwnd);
  return Result<bool>::success(true);
}

Result<bool> SimGui::set_layered_window_attributes(Hwnd hwnd, std::uint32_t /*key*/, std::uint8_t alpha,
                                                   std::uint32_t flags) {
  std::lock_guard guard(state_->mutex);
  auto it = state_->gui.geometry.find(hwnd);
  if (!state_->live_window(hwnd) || it == state_->gui.geometry.end())
    return fail<bool>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  if (!(it->second.ex_style & WS_EX_LAYERED)) return fail<bool>(ERROR_INVALID_PARAMETER, "not a layered window");
  if (flags != LWA_ALPHA) return fail<bool>(ERROR_INVALID_PARAMETER, "only the constant alpha is modelled");
  it->second.constant_alpha = alpha;
  state_->note("layered", "alpha " + std::to_string(alpha), hwnd);
  return Result<bool>::success(true);
}

Result<Handle> SimGui::create_round_rect_rgn(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                             std::int32_t y2, std::int32_t w, std::int32_t h) {
  std::lock_guard guard(state_->mutex);
  auto& gui = state_->gui;
  auto shape = std::make_shared<RegionShape>();
  shape->box = RECT{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  // Corners larger than the box are cut to it, as Windows does.
  shape->corner_w = std::min(std::abs(w), shape->box.right - shape->box.left);
  shape->corner_h = std::min(std::abs(h), shape->box.bottom - shape->box.top);
  const Handle handle = gui.next_gdi;
  gui.next_gdi += 4;
  gui.gdi.emplace(handle, GdiObject{GdiObject::Kind::region, std::move(shape), 0, 0, 0, {}, 0});
  return Result<Handle>::success(handle);
}

Result<std::int32_t> SimGui::combine_rgn(Handle dest, Handle src1, Handle src2, std::int32_t mode) {
  std::lock_guard guard(state_->mutex);
  auto& gdi = state_->gui.gdi;
  auto region = [&](Handle h) -> GdiObject* {
    auto it = gdi.find(h);
    return it == gdi.end() || it->second.kind != GdiObject::Kind::region ? nullptr : &it->second;
  };
  GdiObject* d = region(dest);
  GdiObject* a = region(src1);
  GdiObject* b = region(src2);
  if (!d || !a || !b || mode < RGN_AND || mode > RGN_DIFF)
    return Result<std::int32_t>{RGN_ERROR, ERROR_INVALID_HANDLE, "not a region"};
  auto shape = std::make_shared<RegionShape>();
  shape->kind = RegionShape::Kind::combined;
  shape->mode = mode;
  shape->a = a->region;
  shape->b = b->region;
  d->region = std::move(shape);
  return Result<std::int32_t>::success(d->region->empty() ? NULLREGION : COMPLEXREGION);
}

Result<std::int32_t> SimGui::set_window_rgn(Hwnd hwnd, Handle region, bool /*redraw*/) {
  std::lock_guard guard(state_->mutex);
  auto& gui = state_->gui;
  auto it = gui.geometry.find(hwnd);
  if (!state_->live_window(hwnd) || it == gui.geometry.end())
    return fail<std::int32_t>(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  auto obj = gui.gdi.find(region);
  if (region && (obj == gui.gdi.end() || obj->second.kind != GdiObject::Kind::region ||
                 obj->second.owner))
    return fail<std::int32_t>(ERROR_INVALID_HANDLE, "not a free region");
  free_region_of(it->second);
  it->second.region = region;
  if (region) obj->second.owner = hwnd;
  return Result<std::int32_t>::success(1);
}

Result<bool> SimGui::delete_object(Handle object) {
  std::lock_guard guard(state_->mutex);
  auto& gdi = state_->gui.gdi;
  auto it = gdi.find(object);
  if (it == gdi.end() || it->second.kind == GdiObject::Kind::memory_dc)
    return fail<bool>(ERROR_INVALID_HANDLE, "not a GDI object");
  // A region a window owns, or a bitmap still selected, is not the caller's.
  if (it->second.owner || it->second.in_dc) return fail<bool>(ERROR_INVALID_HANDLE, "object in use");
  gdi.erase(it);
  return Result<bool>::success(true);
}

Result<Handle> SimGui::create_solid_brush(std::uint32_t colorref) {
  std::lock_guard guard(state_->mutex);
  auto& gui = state_->gui;
  const Handle handle = gui.next_gdi;
  gui.next_gdi += 4;
  GdiObject brush{GdiObject::Kind::brush, nullptr, 0, 0, 0, {}, colorref};
  gui.gdi.emplace(handle, std::move(brush));
  return Result<Handle>::success(handle);
}

Result<bool> SimGui::fill_rgn(Handle dc, Handle region, Handle brush) {
  std::lock_guard guard(state_->mutex);
  auto& gdi = state_->gui.gdi;
  const auto find = [&](Handle h, GdiObject::Kind kind) -> GdiObject* {
    auto it = gdi.find(h);
    return it == gdi.end() || it->second.kind != kind ? nullptr : &it->second;
  };
  GdiObject* d = find(dc, GdiObject::Kind::memory_dc);
  GdiObject* painting = find(dc, GdiObject::Kind::paint_dc);
  GdiObject* r = find(region, GdiObject::Kind::region);
  GdiObject* b = find(brush, GdiObject::Kind::brush);
  if ((!d && !painting) || !r || !b) return fail<bool>(ERROR_INVALID_HANDLE, "not a DC, region and brush");
  Picture* target = nullptr;
  if (painting) {
    auto g = state_->gui.geometry.find(painting->owner);
    if (g == state_->gui.geometry.end()) return fail<bool>(ERROR_INVALID_HANDLE, "window gone");
    target = &g->second.picture;
  } else if (GdiObject* bm = find(d->selected, GdiObject::Kind::bitmap)) {
    target = &bm->picture;
  }
  if (!target) return Result<bool>::success(true);  // the stock bitmap has no pixels to speak of
  Picture& p = *target;
  // COLORREF 0x00BBGGRR becomes the section's 0x00RRGGBB word.
  const std::uint32_t c = b->colorref;
  const std::uint32_t word = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
  for (std::int32_t y = 0; y < p.height; ++y)
    for (std::int32_t x = 0; x < p.width; ++x)
      if (r->region->contains(x, y)) p.pixels[static_cast<std::size_t>(y) * p.width + x] = word;
  return Result<bool>::success(true);
}

Result<Handle> SimGui::create_compatible_dc(Handle /*dc*/) {
  std::lock_guard guard(state_->mutex);
  auto& gui = state_->gui;
  const Handle handle = gui.next_gdi;
  gui.next_gdi += 4;
  gui.gdi.emplace(handle, GdiObject{GdiObject::Kind::memory_dc, nullptr, 0, STOCK_BITMAP, 0, {}, 0});
  return Result<Handle>::success(handle);
}

Result<bool> SimGui::delete_dc(Handle dc) {
  std::lock_guard guard(state_->mutex);
  auto& gdi = state_->gui.gdi;
  auto it = gdi.find(dc);
  if (it == gdi.end() || it->second.kind != GdiObject::Kind::memory_dc)
    return fail<bool>(ERROR_INVALID_HANDLE, "not a DC");
  if (auto bm = gdi.find(it->second.selected); bm != gdi.end()) bm->second.in_dc = 0;
  gdi.erase(it);
  return Result<bool>::success(true);
}

Result<Handle> SimGui::select_object(Handle dc, Handle object) {
  std::lock_guard guard(state_->mutex);
  auto& gdi = state_->gui.gdi;
  auto d = gdi.find(dc);
  if (d == gdi.end() || d->second.kind != GdiObject::Kind::memory_dc)
    return fail<Handle>(ERROR_INVALID_HANDLE, "not a DC");
  auto bm = gdi.find(object);
  const bool stock = object == STOCK_BITMAP;
  if (!stock && (bm == gdi.end() || bm->second.kind != GdiObject::Kind::bitmap ||
                 (bm->second.in_dc && bm->second.in_dc != dc)))
    return fail<Handle>(ERROR_INVALID_HANDLE, "not a free bitmap");
  const Handle before = d->second.selected;
  if (auto old = gdi.find(before); old != gdi.end()) old->second.in_dc = 0;
  d->second.selected = object;
  if (!stock) bm->second.in_dc = dc;
  return Result<Handle>::success(before);
}

Result<DibSection> SimGui::create_dib_section(Handle /*dc*/, std::int32_t width,
                                              std::int32_t height, std::uint16_t bit_count,
                                              std::uint32_t compression) {
  std::lock_guard guard(state_->mutex);
  auto& gui = state_->gui;
  if (width <= 0 || height == 0 || bit_count != 32 || compression != BI_RGB)
    return fail<DibSection>(ERROR_INVALID_PARAMETER, "only 32-bit BI_RGB sections");
  if (due(gui.fail_dib_at)) return fail<DibSection>(ERROR_NOT_ENOUGH_MEMORY, "out of GDI memory");
  const std::int32_t rows = std::abs(height);
  GdiObject obj{GdiObject::Kind::bitmap, nullptr, 0, 0, 0,
                Picture{width, rows, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * rows)}, 0};
  const Handle handle = gui.next_gdi;
  gui.next_gdi += 4;
  // std::map keeps its nodes, so the pixels stay where the caller writes.
  auto& placed = gui.gdi.emplace(handle, std::move(obj)).first->second;
  return Result<DibSection>::success({handle, placed.picture.pixels.data()});
}

Result<Handle> SimGui::get_dc(Hwnd hwnd) {
  std::lock_guard guard(state_->mutex);
  if (hwnd != 0) return fail<Handle>(ERROR_INVALID_WINDOW_HANDLE, "only the desktop's DC");
  auto& gui = state_->gui;
  const Handle handle = gui.next_gdi;
  gui.next_gdi += 4;
  gui.gdi.emplace(handle, GdiObject{GdiObject::Kind::screen_dc, nullptr, 0, 0, 0, {}, 0});
  return Result<Handle>::success(handle);
}

Result<std::int32_t> SimGui::release_dc(Hwnd, Handle dc) {
  std::lock_guard guard(state_->mutex);
  auto& gdi = state_->gui.gdi;
  auto it = gdi.find(dc);
  if (it == gdi.end() || it->second.kind != GdiObject::Kind::screen_dc) return Result<std::int32_t>::success(0);
  gdi.erase(it);
  return Result<std::int32_t>::success(1);
}

Result<std::int32_t> SimGui::set_stretch_blt_mode(Handle dc, std::int32_t mode) {
  std::lock_guard guard(state_->mutex);
  auto it = state_->gui.gdi.find(dc);
  if (it == state_->gui.gdi.end() || it->second.kind != GdiObject::Kind::memory_dc)
    return fail<std::int32_t>(ERROR_INVALID_HANDLE, "not a DC");
  // The mode is kept in the brush colour slot, which a DC does not use.
  const auto before = static_cast<std::int32_t>(it->second.colorref);
  it->second.colorref = static_cast<std::uint32_t>(mode);
  return Result<std::int32_t>::success(before == 0 ? 1 : before);
}

Result<bool> SimGui::stretch_blt(Handle dst, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                                 Handle src, std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh,
                                 std::uint32_t rop) {
  std::lock_guard guard(state_->mutex);
  auto& gui = state_->gui;
  if (gui.stretch_fails) return fail<bool>(gui.stretch_fails, "StretchBlt refused");
  auto d = gui.gdi.find(dst);
  auto q = gui.gdi.find(src);
  if (d == gui.gdi.end() || d->second.kind != GdiObject::Kind::memory_dc || q == gui.gdi.end() ||
      q->second.kind != GdiObject::Kind::screen_dc || rop != SRCCOPY)
    return fail<bool>(ERROR_INVALID_HANDLE, "not a memory DC and the desktop DC");
  auto bm = gui.gdi.find(d->second.selected);
  if (bm == gui.gdi.end() || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return fail<bool>(ERROR_INVALID_PARAMETER, "");
  Picture& ziel = bm->second.picture;
  const Picture& desk = gui.desktop;
  // COLORONCOLOR: each target pixel takes one source pixel, the rest drop.
  for (std::int32_t ty = std::max(0, y); ty < std::min(ziel.height, y + h); ++ty) {
    const std::int64_t qy = sy + static_cast<std::int64_t>(ty - y) * sh / h - gui.desktop_at.y;
    for (std::int32_t tx = std::max(0, x); tx < std::min(ziel.width, x + w); ++tx) {
      const std::int64_t qx = sx + static_cast<std::int64_t>(tx - x) * sw / w - gui.desktop_at.x;
      const bool drin = qx >= 0 && qy >= 0 && qx < desk.width && qy < desk.height;
      ziel.pixels[static_cast<std::size_t>(ty) * ziel.width + tx] =
          drin ? desk.pixels[static_cast<std::size_t>(qy) * desk.width + static_cast<std::size_t>(qx)] : 0;
    }
  }
  return Result<bool>::success(true);
}

Result<std::int32_t> SimGui::fill_rect(Handle dc, const RECT& r, Handle brush) {
  std::lock_guard guard(state_->mutex);
  auto& gdi = state_->gui.gdi;
  auto d = gdi.find(dc);
  auto b = gdi.find(brush);
  if (d == gdi.end() || d->second.kind != GdiObject::Kind::memory_dc || b == gdi.end() ||
      b->second.kind != GdiObject::Kind::brush)
    return fail<std::int32_t>(ERROR_INVALID_HANDLE, "not a DC and a brush");
  auto bm = gdi.find(d->second.selected);
  if (bm == gdi.end()) return Result<std::int32_t>::success(1);
  Picture& p = bm->second.picture;
  const std::uint32_t c = b->second.colorref;
  const std::uint32_t word = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
  for (std::int32_t yy = std::max(0, r.top); yy < std::min(p.height, r.bottom); ++yy)
    for (std::int32_t xx = std::max(0, r.left); xx < std::min(p.width, r.right); ++xx)
      p.pixels[static_cast<std::size_t>(yy) * p.width + xx] = word;
  return Result<std::int32_t>::success(1);
}

void SimGui::set_desktop(POINT at, Picture picture) {
  std::lock_guard guard(state_->mutex);
  state_->gui.desktop = std::move(picture);
  state_->gui.desktop_at = at;
}

void SimGui::fail_stretch(std::uint32_t error) {
  std::lock_guard guard(state_->mutex);
  state_->gui.stretch_fails = error;
}

void SimGui::set_monitors(const std::vector<std::pair<RECT, RECT>>& rect_and_work) {
  std::lock_guard guard(state_->mutex);
  auto& gui = state_->gui;
  gui.monitors.clear();
  for (const auto& [rect, work] : rect_and_work) {
    gui.monitors.push_back(Monitor{gui.next_monitor, rect, work, gui.monitors.empty()});
    gui.next_monitor += 4;
  }
}

void SimGui::place(Hwnd hwnd, RECT rect, std::optional<RECT> frame_bounds) {
  std::lock_guard guard(state_->mutex);
  auto& gui = state_->gui;
  const auto [it, fresh] = gui.geometry.try_emplace(hwnd);
  it->second.rect = rect;
  it->second.frame_bounds = frame_bounds;
  if (fresh) {
    gui.z_order.insert(band_top(false), hwnd);
    return;
  }
  raise_win_event(EVENT_OBJECT_LOCATIONCHANGE, hwnd);
}

void SimGui::fail_dwm(bool fails) {
  std::lock_guard guard(state_->mutex);
  state_->gui.dwm_fails = fails;
}

void SimGui::set_client_offset(Hwnd hwnd, POINT offset) {
  std::lock_guard guard(state_->mutex);
  auto it = state_->gui.geometry.find(hwnd);
  if (it == state_->gui.geometry.end()) throw std::logic_error("a window is placed before it is described");
  it->second.client_offset = offset;
}

void SimGui::set_cloaked(Hwnd hwnd, std::uint32_t cloaked) {
  std::lock_guard guard(state_->mutex);
  auto it = state_->gui.geometry.find(hwnd);
  if (it == state_->gui.geometry.end()) throw std::logic_error("a window is placed before it is described");
  it->second.cloaked = cloaked;
}

void SimGui::fail_monitor_enum(bool fails) {
  std::lock_guard guard(state_->mutex);
  state_->gui.monitor_enum_fails = fails;
}

void SimGui::fail_monitor_info(bool fails) {
  std::lock_guard guard(state_->mutex);
  state_->gui.monitor_info_fails = fails;
}

void SimGui::fail_dib_at(int nth) {
  std::lock_guard guard(state_->mutex);
  state_->gui.fail_dib_at = nth;
}

void SimGui::fail_defer(std::optional<DeferStep> step) {
  std::lock_guard guard(state_->mutex);
  state_->gui.defer_fails = step;
}

int SimGui::batches_applied() const {
  std::lock_guard guard(state_->mutex);
  return state_->gui.batches_applied;
}

int SimGui::waiting() const {
  std::lock_guard guard(state_->gui.waits->mutex);
  return state_->gui.waits->waiting;
}

std::size_t SimGui::waitables() const {
  std::lock_guard guard(state_->gui.waits->mutex);
  return state_->gui.waits->objects.size();
}

void SimGui::fail_create_window_at(int nth) {
  std::lock_guard guard(state_->mutex);
  state_->gui.fail_create_at = nth;
}

Hwnd SimGui::window_at(POINT at) const {
  std::lock_guard guard(state_->mutex);
  return hit(at);
}

Hwnd SimGui::hit(POINT at) const {
  const auto& gui = state_->gui;
  for (Hwnd hwnd : gui.z_order) {
    const Window* w = state_->live_window(hwnd);
    const Geometry& g = gui.geometry.at(hwnd);
    if (!w || !w->visible || w->iconic || !inside(g.rect, at.x, at.y)) continue;
    const std::int32_t x = at.x - g.rect.left;
    const std::int32_t y = at.y - g.rect.top;
    if (g.region && !gui.gdi.at(g.region).region->contains(x, y)) continue;
    if (g.ex_style & WS_EX_LAYERED) {
      // A layered window lets clicks through where it is transparent, and
      // everywhere with WS_EX_TRANSPARENT.
      if (g.ex_style & WS_EX_TRANSPARENT) continue;
      if (g.constant_alpha) {
        if (*g.constant_alpha == 0) continue;
        return hwnd;
      }
      const Picture& p = g.picture;
      if (x >= p.width || y >= p.height || (p.pixels[static_cast<std::size_t>(y) * p.width + x] >> 24) == 0)
        continue;
    }
    return hwnd;
  }
  return 0;
}

std::vector<Hwnd> SimGui::z_order() const {
  std::lock_guard guard(state_->mutex);
  return state_->gui.z_order;
}

bool SimGui::is_topmost(Hwnd hwnd) const {
  std::lock_guard guard(state_->mutex);
  auto it = state_->gui.geometry.find(hwnd);
  return it != state_->gui.geometry.end() && (it->second.ex_style & WS_EX_TOPMOST);
}

std::size_t SimGui::gdi_objects() const {
  std::lock_guard guard(state_->mutex);
  return state_->gui.gdi.size();
}

std::size_t SimGui::classes() const {
  std::lock_guard guard(state_->mutex);
  return state_->gui.classes.size();
}

Picture SimGui::picture_of(Hwnd hwnd) const {
  std::lock_guard guard(state_->mutex);
  auto it = state_->gui.geometry.find(hwnd);
  return it == state_->gui.geometry.end() ? Picture{} : it->second.picture;
}

std::optional<std::uint8_t> SimGui::constant_alpha(Hwnd hwnd) const {
  std::lock_guard guard(state_->mutex);
  auto it = state_->gui.geometry.find(hwnd);
  return it == state_->gui.geometry.end() ? std::nullopt : it->second.constant_alpha;
}

int SimGui::layered_updates(Hwnd hwnd) const {
  std::lock_guard guard(state_->mutex);
  auto it = state_->gui.geometry.find(hwnd);
  return it == state_->gui.geometry.end() ? 0 : it->second.layered_updates;
}

}  // namespace quorvel::platform::sim
