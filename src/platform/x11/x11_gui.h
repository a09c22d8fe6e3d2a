#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui_api.h"
#include "platform/x11/connection.h"

namespace quorvel::platform::sim {
class SimGui;
struct State;
}  // namespace quorvel::platform::sim

// The overlay calls on an X desktop. Another program's window is the X
// window the window facts name: its rectangle is the client area grown by
// the window manager's frame (_NET_FRAME_EXTENTS), its visible edge leaves
// out the invisible shadow a client-drawn frame declares (_GTK_FRAME_EXTENTS),
// its monitor is the RandR monitor it overlaps most, the work area is that
// monitor within _NET_WORKAREA. Its moves and resizes (ConfigureNotify of it
// or of the frame around it) and its minimising (WM_STATE, _NET_WM_STATE)
// reach the WinEvent hooks.
//
// Our own windows are override-redirect X windows that take no input (an
// empty input shape), so clicks go to whatever lies beneath; HWND_TOPMOST
// raises them above every managed window. Window classes, regions, memory
// DCs and the pictures drawn into them are kept in memory as the simulated
// desktop keeps them; each picture a window is given goes to the server as
// its background. With a compositor (an owner of _NET_WM_CM_S<screen>) a
// window is a 32-bit ARGB window showing the premultiplied picture as it
// stands; without one it shows the picture's clearly visible pixels
// (alpha at least half) opaque and is cut to them with a bounding shape, so
// the frame's pieces become thin opaque strips around the target.
namespace quorvel::platform::x11 {

class X11Gui final : public GuiApi {
 public:
  // Null when no X server answers at `display` (empty: $DISPLAY).
  static std::shared_ptr<X11Gui> open(const std::string& display);
  ~X11Gui() override;

  Handle get_module_handle() override;
  std::uintptr_t def_window_proc_address() override;
  Result<Handle> monitor_from_window(Hwnd hwnd, std::uint32_t flags) override;
  Result<MonitorInfo> get_monitor_info(Handle monitor) override;
  Result<RECT> get_window_rect(Hwnd hwnd) override;
  Result<std::int32_t> dwm_extended_frame_bounds(Hwnd hwnd, RECT& out) override;
  Result<std::uint16_t> register_class(const std::u16string& name, Handle instance,
                                       std::uintptr_t window_proc) override;
  Result<bool> unregister_class(const std::u16string& name, Handle instance) override;
  Result<Hwnd> create_window_ex(std::uint32_t ex_style, const std::u16string& class_name,
                                const std::u16string& title, std::uint32_t style, std::int32_t x,
                                std::int32_t y, std::int32_t w, std::int32_t h, Hwnd parent,
                                Handle instance) override;
  Result<bool> destroy_window(Hwnd hwnd) override;
  Result<bool> show_window(Hwnd hwnd, std::int32_t cmd) override;
  Result<bool> set_window_pos(Hwnd hwnd, Hwnd after, std::int32_t x, std::int32_t y,
                              std::int32_t cx, std::int32_t cy, std::uint32_t flags) override;
  Result<Handle> begin_defer_window_pos(std::int32_t size_hint) override;
  Result<Handle> defer_window_pos(Handle batch, Hwnd hwnd, Hwnd after, std::int32_t x,
                                  std::int32_t y, std::int32_t cx, std::int32_t cy,
                                  std::uint32_t flags) override;
  Result<bool> end_defer_window_pos(Handle batch) override;
  Result<Handle> create_event(bool manual_reset, bool signalled) override;
  Result<bool> set_event(Handle event) override;
  Result<Handle> create_waitable_timer() override;
  Result<bool> set_waitable_timer(Handle timer, std::int64_t due) override;
  Result<bool> close_waitable(Handle handle) override;
  Result<std::uint32_t> msg_wait(std::span<const Handle> handles, std::uint32_t timeout_ms) override;
  Result<Handle> set_win_event_hook(std::uint32_t event_min, std::uint32_t event_max,
                                    WinEventProc proc, Pid pid, Tid tid,
                                    std::uint32_t flags) override;
  Result<bool> unhook_win_event(Handle hook) override;
  Result<bool> peek_message(MSG& msg, Hwnd hwnd, std::uint32_t min, std::uint32_t max,
                            std::uint32_t remove) override;
  Result<std::intptr_t> dispatch_message(const MSG& msg) override;
  Result<std::intptr_t> def_window_proc(Hwnd hwnd, std::uint32_t msg, std::uintptr_t wp,
                                        std::intptr_t lp) override;
  Result<Handle> begin_paint(Hwnd hwnd) override;
  Result<bool> end_paint(Hwnd hwnd, Handle dc) override;
  Result<std::uint32_t> get_ex_style(Hwnd hwnd) override;
  Result<bool> update_layered_window(Hwnd hwnd, const POINT* at, const SIZE* size, Handle src_dc,
                                     POINT src_at, Blend blend, std::uint32_t flags) override;
  Result<bool> set_layered_window_attributes(Hwnd hwnd, std::uint32_t key, std::uint8_t alpha,
                                             std::uint32_t flags) override;
  Result<Handle> create_round_rect_rgn(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                       std::int32_t y2, std::int32_t w, std::int32_t h) override;
  Result<std::int32_t> combine_rgn(Handle dest, Handle src1, Handle src2,
                                   std::int32_t mode) override;
  Result<std::int32_t> set_window_rgn(Hwnd hwnd, Handle region, bool redraw) override;
  Result<bool> delete_object(Handle object) override;
  Result<Handle> create_solid_brush(std::uint32_t colorref) override;
  Result<bool> fill_rgn(Handle dc, Handle region, Handle brush) override;
  Result<Handle> create_compatible_dc(Handle dc) override;
  Result<bool> delete_dc(Handle dc) override;
  Result<Handle> select_object(Handle dc, Handle object) override;
  Result<DibSection> create_dib_section(Handle dc, std::int32_t width, std::int32_t height,
                                        std::uint16_t bit_count,
                                        std::uint32_t compression) override;

  // Windows are the X windows: the one under a point is the deepest window
  // there that takes input (our own overlays take none), its root the client
  // window a program made (the one the window manager marks with WM_STATE
  // inside its frame), else the top-level window itself.
  Result<Hwnd> window_from_point(POINT at) override;
  Result<Hwnd> get_ancestor(Hwnd hwnd, std::uint32_t flags) override;
  Result<bool> client_to_screen(Hwnd hwnd, POINT& point) override;
  // The RandR monitors, the primary one first.
  Result<bool> enum_display_monitors(Handle dc, const RECT* clip, const MonitorEnumProc& proc,
                                     std::intptr_t data) override;

  // The X window behind one of our windows (0: none such).
  unsigned long x_window(Hwnd own) const;

 private:
  explicit X11Gui(std::shared_ptr<Connection> connection);

  struct Own {
    unsigned long window = 0;
    bool argb = false;
    bool mapped = false;
    RECT at{0, 0, 0, 0};
    bool dirty = true;  // the picture, its region or its alpha changed
  };
  struct Waitable {
    bool timer = false;
    bool manual_reset = false;
    bool signalled = false;
    std::optional<std::chrono::steady_clock::time_point> due;
  };
  struct Hook {
    std::uint32_t event_min = 0, event_max = 0;
    WinEventProc proc;
    Pid pid = 0;
    Tid thread = 0;
  };
  struct Watched {
    unsigned long client = 0;  // the window the facts name
    Pid pid = 0;
    bool iconic = false;
  };
  struct Geometry {
    RECT rect{0, 0, 0, 0};     // the client area grown by the manager's frame
    RECT visible{0, 0, 0, 0};  // without a client-drawn frame's shadow
  };

  bool own(Hwnd hwnd) const;
  // Brings the X window in line with the model: place, size, picture,
  // shown or not; raises it when `raise`.
  void push(Hwnd hwnd, bool raise = false);
  // With the connection's lock held.
  std::optional<Geometry> geometry_of(unsigned long window);
  void watch(unsigned long client);
  bool iconic(unsigned long client);
  // Takes the server's events and turns those of watched windows into
  // WinEvents for the hooks.
  void drain();
  void raise_win_event(std::uint32_t event, const Watched& w);
  struct Monitor {
    RECT rect;
    RECT work;
    bool primary;
  };
  std::vector<Monitor> monitors();

  std::shared_ptr<Connection> connection_;
  unsigned long argb_colormap_ = 0;  // with the connection's lock
  std::shared_ptr<sim::State> model_;
  std::unique_ptr<sim::SimGui> paint_;

  mutable std::mutex mutex_;  // own_, batches_, watched_
  std::map<Hwnd, Own> own_;
  std::map<Handle, std::vector<std::pair<Hwnd, bool>>> batches_;
  std::map<unsigned long, Watched> watched_;  // by the client and by the frame around it

  std::mutex wait_mutex_;  // waitables_, hooks_, pending_
  std::condition_variable cv_;
  std::map<Handle, Waitable> waitables_;
  Handle next_waitable_ = 0x40000;
  std::map<Handle, Hook> hooks_;
  Handle next_hook_ = 0x50000;
  std::map<Tid, std::vector<std::function<void()>>> pending_;
};

}  // namespace quorvel::platform::x11
