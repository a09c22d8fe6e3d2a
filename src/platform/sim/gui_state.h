#pragma once

#include <cstdint>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/gui_api.h"

// What the simulated desktop keeps for window geometry, z-order, window
// classes and GDI objects; part of State, under its lock.
namespace quorvel::platform::sim {

// A region as the shapes it was made of, so a combination stays exact
// whatever happens to its sources later.
struct RegionShape {
  enum class Kind { round_rect, combined };
  Kind kind = Kind::round_rect;
  RECT box{0, 0, 0, 0};  // normalised; right and bottom exclusive
  std::int32_t corner_w = 0;
  std::int32_t corner_h = 0;
  std::int32_t mode = 0;
  std::shared_ptr<const RegionShape> a;
  std::shared_ptr<const RegionShape> b;

  bool contains(std::int32_t x, std::int32_t y) const;
  bool empty() const;
};

struct Picture {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint32_t> pixels;  // premultiplied BGRA, top row first
};

struct GdiObject {
  enum class Kind { region, memory_dc, bitmap, brush, paint_dc, screen_dc };
  Kind kind = Kind::region;
  std::shared_ptr<const RegionShape> region;  // region
  Hwnd owner = 0;                             // region handed to a window; a paint DC's window
  Handle selected = 0;                        // memory DC: its bitmap
  Handle in_dc = 0;                           // bitmap: the DC holding it
  Picture picture;                            // bitmap
  std::uint32_t colorref = 0;                 // brush
};

struct Geometry {
  RECT rect{0, 0, 0, 0};
  std::optional<RECT> frame_bounds;  // none: the same as rect
  std::uint32_t ex_style = 0;
  Handle region = 0;
  Picture picture;             // a layered window's last update, or what was painted
  int layered_updates = 0;
  std::uintptr_t window_proc = 0;  // its class's, for windows made here
  bool needs_paint = false;         // shown and not painted since
  // SetLayeredWindowAttributes: the painted surface at one alpha.
  std::optional<std::uint8_t> constant_alpha;
  // Where the client area begins inside `rect` (none: at its corner).
  std::optional<POINT> client_offset;
  std::uint32_t cloaked = 0;  // DWMWA_CLOAKED
};

struct Monitor {
  Handle handle = 0;
  RECT rect{0, 0, 0, 0};
  RECT work{0, 0, 0, 0};
  bool primary = false;
};

struct WindowClass {
  std::uint16_t atom = 0;
  std::uintptr_t window_proc = 0;
};

struct DeferredPos {
  Hwnd hwnd = 0;
  Hwnd after = 0;
  std::int32_t x = 0, y = 0, cx = 0, cy = 0;
  std::uint32_t flags = 0;
};

// An event or a waitable timer. Kept under its own lock: a waiting thread
// holds it while the clock moves.
struct Waitable {
  bool timer = false;
  bool manual_reset = false;
  bool signalled = false;
  std::optional<Micros> due;  // an armed timer
};

struct WinEventHook {
  std::uint32_t event_min = 0, event_max = 0;
  WinEventProc proc;
  Pid pid = 0;
  Tid thread = 0;  // the thread that set it, where its callbacks run
};

struct Waits {
  std::mutex mutex;
  std::condition_variable cv;
  std::map<Handle, Waitable> objects;
  Handle next = 0x40000;
  int waiting = 0;  // threads inside msg_wait now
  std::map<Handle, WinEventHook> hooks;
  Handle next_hook = 0x50000;
  // WinEvent callbacks waiting for their thread to peek its messages.
  std::map<Tid, std::vector<std::function<void()>>> pending;
};

// The step of a deferred positioning a test makes fail.
enum class DeferStep { begin, end };

// The stock bitmap every fresh memory DC holds; it is no object of ours.
inline constexpr Handle STOCK_BITMAP = 0x0F0F;

struct GuiState {
  std::vector<Monitor> monitors{
      Monitor{0x7000, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}};
  Handle next_monitor = 0x7004;
  std::map<Hwnd, Geometry> geometry;
  std::vector<Hwnd> z_order;  // top first; the topmost band leads
  std::map<std::pair<std::u16string, Handle>, WindowClass> classes;
  std::uint16_t next_atom = 0xC000;
  std::map<Handle, GdiObject> gdi;
  Handle next_gdi = 0x20000;
  std::map<Handle, std::vector<DeferredPos>> batches;
  Handle next_batch = 0x30000;
  int batches_applied = 0;
  std::optional<DeferStep> defer_fails;
  std::shared_ptr<Waits> waits = std::make_shared<Waits>();
  bool dwm_fails = false;
  bool monitor_info_fails = false;
  bool monitor_enum_fails = false;
  std::optional<int> fail_dib_at;     // the n-th CreateDIBSection from now fails
  std::optional<int> fail_create_at;  // the n-th CreateWindowExW from now fails
  // The desktop's picture for GetDC(0), its top-left corner in desktop
  // coordinates; outside it the grab reads black.
  Picture desktop;
  POINT desktop_at{0, 0};
  std::uint32_t stretch_fails = 0;  // the error StretchBlt answers; 0: none
};

}  // namespace quorvel::platform::sim
