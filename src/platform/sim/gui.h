#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/gui_api.h"
#include "platform/sim/state.h"

// Monitors, window geometry and z-order, window classes, layered windows,
// regions and memory drawing of the simulated desktop, and what a test sets
// and reads of them.
namespace quorvel::platform::sim {

inline constexpr Handle MODULE = 0x140000000;
inline constexpr std::uintptr_t DEF_WINDOW_PROC = 0x7FF800001000;

class SimGui final : public GuiApi {
 public:
  explicit SimGui(std::shared_ptr<State> state) : state_(std::move(state)) {}

  Handle get_module_handle() override { return MODULE; }
  std::uintptr_t def_window_proc_address() override { return DEF_WINDOW_PROC; }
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

  Result<Handle> get_dc(Hwnd hwnd) override;
  Result<std::int32_t> release_dc(Hwnd hwnd, Handle dc) override;
  Result<std::int32_t> set_stretch_blt_mode(Handle dc, std::int32_t mode) override;
  Result<bool> stretch_blt(Handle dst, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, Handle src,
                           std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh,
                           std::uint32_t rop) override;
  Result<std::int32_t> fill_rect(Handle dc, const RECT& rect, Handle brush) override;
  Result<Hwnd> window_from_point(POINT at) override;
  Result<Hwnd> get_ancestor(Hwnd hwnd, std::uint32_t flags) override;
  Result<bool> client_to_screen(Hwnd hwnd, POINT& point) override;
  Result<bool> enum_display_monitors(Handle dc, const RECT* clip, const MonitorEnumProc& proc,
                                     std::intptr_t data) override;
  Result<std::int32_t> dwm_cloaked(Hwnd hwnd, std::uint32_t& out) override;

  // The test's side.
  // The desktop's picture (0x00RRGGBB words) with its top-left corner at
  // `at`; StretchBlt fails with `error` (0: no more).
  void set_desktop(POINT at, Picture picture);
  void fail_stretch(std::uint32_t error);
  // Replaces the monitors; the first is the primary one.
  void set_monitors(const std::vector<std::pair<RECT, RECT>>& rect_and_work);
  // Gives a window (of another program or ours) its rectangle and, where
  // the visible edge differs, its extended frame bounds; a window placed for
  // the first time comes to the top of its band. A window placed anew reports
  // its location change.
  void place(Hwnd hwnd, RECT rect, std::optional<RECT> frame_bounds = std::nullopt);
  void fail_dwm(bool fails);
  // The client area's corner inside the window's rectangle; DWMWA_CLOAKED
  // of a window; EnumDisplayMonitors failing.
  void set_client_offset(Hwnd hwnd, POINT offset);
  void set_cloaked(Hwnd hwnd, std::uint32_t cloaked);
  void fail_monitor_enum(bool fails);
  void fail_monitor_info(bool fails);
  void fail_dib_at(int nth);
  void fail_defer(std::optional<DeferStep> step);
  int batches_applied() const;
  // Threads waiting in msg_wait now, and events and timers still open.
  int waiting() const;
  std::size_t waitables() const;
  // The system reports an event of a window (or of an object in it) to the
  // hooks that watch its process.
  void raise_win_event(std::uint32_t event, Hwnd hwnd, std::int32_t object = OBJID_WINDOW,
                       std::int32_t child = CHILDID_SELF);
  std::size_t win_event_hooks() const;
  void fail_create_window_at(int nth);
  // The window a click at this screen point reaches (0: the desktop).
  Hwnd window_at(POINT at) const;
  std::vector<Hwnd> z_order() const;
  bool is_topmost(Hwnd hwnd) const;
  std::size_t gdi_objects() const;
  std::size_t classes() const;
  // A layered window's picture as its last update or paint left it, and the
  // constant alpha it is shown with (none: per-pixel alpha).
  Picture picture_of(Hwnd hwnd) const;
  int layered_updates(Hwnd hwnd) const;
  std::optional<std::uint8_t> constant_alpha(Hwnd hwnd) const;

 private:
  void free_region_of(Geometry& g);
  // window_at with the lock held.
  Hwnd hit(POINT at) const;
  // Where a window coming to the top of its band goes in the z-order.
  std::vector<Hwnd>::iterator band_top(bool topmost);
  std::shared_ptr<State> state_;
};

}  // namespace quorvel::platform::sim
