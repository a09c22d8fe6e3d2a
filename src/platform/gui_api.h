#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/result.h"
#include "platform/win32_types.h"

// The window-system calls of the layered overlays that sit around another
// program's window: monitors, window rectangles, z-order, window classes,
// layered windows, regions and the memory drawing they are filled from.
// Shaped like user32, gdi32 and dwmapi; records the overlays declare
// themselves come in here as their plain values.
namespace quorvel::platform {

struct SIZE {
  std::int32_t cx;
  std::int32_t cy;
};

inline constexpr std::uint32_t WS_POPUP = 0x80000000;
inline constexpr std::uint32_t WS_EX_TOPMOST = 0x8;
inline constexpr std::uint32_t WS_EX_TRANSPARENT = 0x20;
inline constexpr std::uint32_t WS_EX_LAYERED = 0x80000;

inline constexpr Hwnd HWND_TOP = 0;
inline constexpr Hwnd HWND_BOTTOM = 1;
inline constexpr Hwnd HWND_TOPMOST = static_cast<Hwnd>(-1);
inline constexpr Hwnd HWND_NOTOPMOST = static_cast<Hwnd>(-2);
inline constexpr std::uint32_t SWP_NOSIZE = 0x1;
inline constexpr std::uint32_t SWP_NOMOVE = 0x2;
inline constexpr std::uint32_t SWP_NOZORDER = 0x4;
inline constexpr std::uint32_t SWP_NOACTIVATE = 0x10;
inline constexpr std::uint32_t SWP_SHOWWINDOW = 0x40;
inline constexpr std::uint32_t SWP_HIDEWINDOW = 0x80;
inline constexpr std::int32_t SW_HIDE = 0;
inline constexpr std::int32_t SW_SHOWNOACTIVATE = 4;
inline constexpr std::uint32_t MONITOR_DEFAULTTONULL = 0;
inline constexpr std::uint32_t MONITOR_DEFAULTTOPRIMARY = 1;
inline constexpr std::uint32_t MONITOR_DEFAULTTONEAREST = 2;
inline constexpr std::uint32_t DWMWA_EXTENDED_FRAME_BOUNDS = 9;
inline constexpr std::uint32_t DWMWA_CLOAKED = 14;
inline constexpr std::uint32_t GA_PARENT = 1;
inline constexpr std::uint32_t GA_ROOT = 2;
inline constexpr std::uint32_t GA_ROOTOWNER = 3;
inline constexpr std::int32_t HRESULT_E_HANDLE = static_cast<std::int32_t>(0x80070006);
inline constexpr std::int32_t HRESULT_E_NOTIMPL = static_cast<std::int32_t>(0x80004001);

inline constexpr std::uint32_t EVENT_SYSTEM_MOVESIZESTART = 0x000A;
inline constexpr std::uint32_t EVENT_SYSTEM_MOVESIZEEND = 0x000B;
inline constexpr std::uint32_t EVENT_SYSTEM_MINIMIZESTART = 0x0016;
inline constexpr std::uint32_t EVENT_SYSTEM_MINIMIZEEND = 0x0017;
inline constexpr std::uint32_t EVENT_OBJECT_LOCATIONCHANGE = 0x800B;
inline constexpr std::int32_t OBJID_WINDOW = 0;
inline constexpr std::int32_t OBJID_CARET = -8;
inline constexpr std::int32_t CHILDID_SELF = 0;
inline constexpr std::uint32_t WINEVENT_OUTOFCONTEXT = 0;
inline constexpr std::uint32_t PM_REMOVE = 1;
inline constexpr std::uint32_t WM_PAINT = 15;
inline constexpr std::uint32_t WM_ERASEBKGND = 20;
inline constexpr std::uint32_t LWA_ALPHA = 2;

// CombineRgn's modes and the kinds region calls answer.
inline constexpr std::int32_t RGN_AND = 1;
inline constexpr std::int32_t RGN_OR = 2;
inline constexpr std::int32_t RGN_DIFF = 4;
inline constexpr std::int32_t RGN_ERROR = 0;
inline constexpr std::int32_t NULLREGION = 1;
inline constexpr std::int32_t SIMPLEREGION = 2;
inline constexpr std::int32_t COMPLEXREGION = 3;

inline constexpr std::uint32_t BI_RGB = 0;
inline constexpr std::uint32_t DIB_RGB_COLORS = 0;
inline constexpr std::uint8_t AC_SRC_OVER = 0;
inline constexpr std::uint8_t AC_SRC_ALPHA = 1;
inline constexpr std::uint32_t ULW_ALPHA = 2;
inline constexpr std::uint32_t ERROR_CLASS_ALREADY_EXISTS = 1410;
inline constexpr std::uint32_t ERROR_CLASS_DOES_NOT_EXIST = 1411;
inline constexpr std::uint32_t ERROR_CLASS_HAS_WINDOWS = 1412;

// A window message as Windows hands it to window procedures and to native
// event filters: one record for both, so a filter reading any field reads
// inside the message it was given.
struct MSG {
  Hwnd hwnd = 0;
  std::uint32_t message = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
  std::uint32_t time = 0;
  POINT pt{0, 0};
  std::uint32_t lPrivate = 0;
};

// A window procedure, at the address its class was registered with.
using WindowProc = std::intptr_t (*)(Hwnd, std::uint32_t, std::uintptr_t, std::intptr_t);

// A WinEvent callback: hook, event, window, object id, child id, event
// thread, event time in milliseconds.
using WinEventProc = std::function<void(Handle, std::uint32_t, Hwnd, std::int32_t, std::int32_t,
                                        std::uint32_t, std::uint32_t)>;

// EnumDisplayMonitors' callback: the monitor, the DC (none here), the
// monitor's rectangle and the caller's value; 0 ends the enumeration.
using MonitorEnumProc = std::function<std::int32_t(Handle, Handle, const RECT&, std::intptr_t)>;

struct MonitorInfo {
  RECT rcMonitor;
  RECT rcWork;
  std::uint32_t dwFlags;  // 1: the primary monitor
};

// What CreateDIBSection hands back: the bitmap and its pixels, rows of
// 32-bit BGRA words, top row first for a negative height.
struct DibSection {
  Handle bitmap = 0;
  std::uint32_t* bits = nullptr;
};

// A BLENDFUNCTION's four bytes.
struct Blend {
  std::uint8_t op = AC_SRC_OVER;
  std::uint8_t flags = 0;
  std::uint8_t constant_alpha = 255;
  std::uint8_t alpha_format = AC_SRC_ALPHA;
};

class GuiApi {
 public:
  virtual ~GuiApi() = default;

  // GetModuleHandleW(nullptr): the executable's module; the address of
  // DefWindowProcW, for a class whose windows need no procedure of their own.
  virtual Handle get_module_handle() = 0;
  virtual std::uintptr_t def_window_proc_address() = 0;

  // MonitorFromWindow, GetMonitorInfoW.
  virtual Result<Handle> monitor_from_window(Hwnd hwnd, std::uint32_t flags) = 0;
  virtual Result<MonitorInfo> get_monitor_info(Handle monitor) = 0;
  // GetWindowRect; DwmGetWindowAttribute with DWMWA_EXTENDED_FRAME_BOUNDS
  // (the HRESULT in value.first, 0 on success).
  virtual Result<RECT> get_window_rect(Hwnd hwnd) = 0;
  virtual Result<std::int32_t> dwm_extended_frame_bounds(Hwnd hwnd, RECT& out) = 0;

  // RegisterClassW (the atom; a name still registered by this process
  // fails), UnregisterClassW (fails while a window of the class lives).
  virtual Result<std::uint16_t> register_class(const std::u16string& name, Handle instance,
                                               std::uintptr_t window_proc) = 0;
  virtual Result<bool> unregister_class(const std::u16string& name, Handle instance) = 0;
  // CreateWindowExW for a top-level window of a registered class; the
  // window belongs to the calling thread.
  virtual Result<Hwnd> create_window_ex(std::uint32_t ex_style, const std::u16string& class_name,
                                        const std::u16string& title, std::uint32_t style,
                                        std::int32_t x, std::int32_t y, std::int32_t w,
                                        std::int32_t h, Hwnd parent, Handle instance) = 0;
  virtual Result<bool> destroy_window(Hwnd hwnd) = 0;
  virtual Result<bool> show_window(Hwnd hwnd, std::int32_t cmd) = 0;
  virtual Result<bool> set_window_pos(Hwnd hwnd, Hwnd after, std::int32_t x, std::int32_t y,
                                      std::int32_t cx, std::int32_t cy, std::uint32_t flags) = 0;
  // BeginDeferWindowPos, DeferWindowPos (0 when the window cannot join;
  // the batch is gone then), EndDeferWindowPos: every window of the batch
  // takes its place at once.
  virtual Result<Handle> begin_defer_window_pos(std::int32_t size_hint) = 0;
  virtual Result<Handle> defer_window_pos(Handle batch, Hwnd hwnd, Hwnd after, std::int32_t x,
                                          std::int32_t y, std::int32_t cx, std::int32_t cy,
                                          std::uint32_t flags) = 0;
  virtual Result<bool> end_defer_window_pos(Handle batch) = 0;
  // CreateEventW, SetEvent; CreateWaitableTimerExW (resets when a wait
  // ends on it), SetWaitableTimer (a negative due time is relative, in
  // 100 ns; one shot); CloseHandle of either.
  virtual Result<Handle> create_event(bool manual_reset, bool signalled) = 0;
  virtual Result<bool> set_event(Handle event) = 0;
  virtual Result<Handle> create_waitable_timer() = 0;
  virtual Result<bool> set_waitable_timer(Handle timer, std::int64_t due) = 0;
  virtual Result<bool> close_waitable(Handle handle) = 0;
  // MsgWaitForMultipleObjectsEx without a message queue: WAIT_OBJECT_0 plus
  // the index of the first signalled handle (an auto-reset one is reset), or
  // WAIT_TIMEOUT.
  virtual Result<std::uint32_t> msg_wait(std::span<const Handle> handles,
                                         std::uint32_t timeout_ms) = 0;
  // SetWinEventHook out of context (pid 0: every process), UnhookWinEvent.
  // The callbacks run on the thread that set the hook, while it peeks its
  // messages; a wait of that thread ends when one is pending.
  virtual Result<Handle> set_win_event_hook(std::uint32_t event_min, std::uint32_t event_max,
                                            WinEventProc proc, Pid pid, Tid tid,
                                            std::uint32_t flags) = 0;
  virtual Result<bool> unhook_win_event(Handle hook) = 0;
  // PeekMessageW for the calling thread: delivers its pending WinEvents,
  // then answers WM_PAINT for a shown window of the thread that still needs
  // painting (it stays due until painted). No window here posts messages.
  virtual Result<bool> peek_message(MSG& msg, Hwnd hwnd, std::uint32_t min, std::uint32_t max,
                                    std::uint32_t remove) = 0;
  // DispatchMessageW: the window's class procedure gets the message, outside
  // every lock of the window system. DefWindowProcW: WM_PAINT counts as
  // painted, everything else answers 0.
  virtual Result<std::intptr_t> dispatch_message(const MSG& msg) = 0;
  virtual Result<std::intptr_t> def_window_proc(Hwnd hwnd, std::uint32_t msg, std::uintptr_t wp,
                                                std::intptr_t lp) = 0;
  // BeginPaint (a DC onto the window's own surface; the window counts as
  // painted), EndPaint (releases that DC).
  virtual Result<Handle> begin_paint(Hwnd hwnd) = 0;
  virtual Result<bool> end_paint(Hwnd hwnd, Handle dc) = 0;
  // GetWindowLongPtrW(GWL_EXSTYLE).
  virtual Result<std::uint32_t> get_ex_style(Hwnd hwnd) = 0;

  // UpdateLayeredWindow: the source DC's bitmap, read as premultiplied
  // BGRA, becomes the window's picture; `at` and `size` move and size it.
  virtual Result<bool> update_layered_window(Hwnd hwnd, const POINT* at, const SIZE* size,
                                             Handle src_dc, POINT src_at, Blend blend,
                                             std::uint32_t flags) = 0;

  // SetLayeredWindowAttributes with LWA_ALPHA: the window shows its painted
  // surface at one constant alpha.
  virtual Result<bool> set_layered_window_attributes(Hwnd hwnd, std::uint32_t key,
                                                     std::uint8_t alpha, std::uint32_t flags) = 0;

  // CreateRoundRectRgn (right and bottom exclusive), CombineRgn into an
  // existing destination, SetWindowRgn (on success the system owns the
  // region and frees the window's previous one), DeleteObject.
  virtual Result<Handle> create_round_rect_rgn(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                               std::int32_t y2, std::int32_t w,
                                               std::int32_t h) = 0;
  virtual Result<std::int32_t> combine_rgn(Handle dest, Handle src1, Handle src2,
                                           std::int32_t mode) = 0;
  virtual Result<std::int32_t> set_window_rgn(Hwnd hwnd, Handle region, bool redraw) = 0;
  virtual Result<bool> delete_object(Handle object) = 0;

  // CreateSolidBrush (COLORREF 0x00BBGGRR); FillRgn paints the region's
  // pixels of the DC's bitmap, or of the surface of the window being
  // painted, in the brush's colour, alpha byte 0 as GDI leaves it in a
  // 32-bit section.
  virtual Result<Handle> create_solid_brush(std::uint32_t colorref) = 0;
  virtual Result<bool> fill_rgn(Handle dc, Handle region, Handle brush) = 0;

  // CreateCompatibleDC (a memory DC), DeleteDC, SelectObject (the object
  // selected before; a fresh DC holds a stock bitmap), CreateDIBSection
  // (32-bit BI_RGB only).
  virtual Result<Handle> create_compatible_dc(Handle dc) = 0;
  virtual Result<bool> delete_dc(Handle dc) = 0;
  virtual Result<Handle> select_object(Handle dc, Handle object) = 0;
  virtual Result<DibSection> create_dib_section(Handle dc, std::int32_t width, std::int32_t height,
                                                std::uint16_t bit_count,
                                                std::uint32_t compression) = 0;

  // The screen grab of GDI: GetDC (window 0: the whole desktop, in desktop
  // coordinates), ReleaseDC, SetStretchBltMode of a memory DC, StretchBlt
  // from the desktop DC into a memory DC's bitmap, FillRect of a memory DC
  // (right and bottom exclusive). A desktop that offers no grab answers
  // ERROR_CALL_NOT_IMPLEMENTED.
  virtual Result<Handle> get_dc(Hwnd /*hwnd*/) { return Result<Handle>::failure(ERROR_CALL_NOT_IMPLEMENTED, "no grab"); }
  virtual Result<std::int32_t> release_dc(Hwnd /*hwnd*/, Handle /*dc*/) {
    return Result<std::int32_t>::failure(ERROR_CALL_NOT_IMPLEMENTED, "no grab");
  }
  virtual Result<std::int32_t> set_stretch_blt_mode(Handle /*dc*/, std::int32_t /*mode*/) {
    return Result<std::int32_t>::failure(ERROR_CALL_NOT_IMPLEMENTED, "no grab");
  }
  virtual Result<bool> stretch_blt(Handle /*dst*/, std::int32_t /*x*/, std::int32_t /*y*/, std::int32_t /*w*/,
                                   std::int32_t /*h*/, Handle /*src*/, std::int32_t /*sx*/, std::int32_t /*sy*/,
                                   std::int32_t /*sw*/, std::int32_t /*sh*/, std::uint32_t /*rop*/) {
    return Result<bool>::failure(ERROR_CALL_NOT_IMPLEMENTED, "no grab");
  }
  virtual Result<std::int32_t> fill_rect(Handle /*dc*/, const RECT& /*rect*/, Handle /*brush*/) {
    return Result<std::int32_t>::failure(ERROR_CALL_NOT_IMPLEMENTED, "no grab");
  }

  // What the screen preview asks of windows and monitors. WindowFromPoint:
  // the window a click at a desktop point would reach (0: none there).
  // GetAncestor with GA_PARENT (0 for a top-level window), GA_ROOT or
  // GA_ROOTOWNER (the top-level window). ClientToScreen: a point of the
  // window's client area in desktop coordinates, in place.
  // EnumDisplayMonitors without a DC: the callback runs once per monitor, in
  // the desktop's order, outside every lock of the window system; a clipping
  // rectangle leaves out the monitors it misses and cuts the others to it.
  // DwmGetWindowAttribute with DWMWA_CLOAKED (the HRESULT in value, 0 on
  // success): non-zero in `out` for a window the desktop keeps out of sight,
  // such as one on another virtual desktop. A desktop without one of these
  // answers ERROR_CALL_NOT_IMPLEMENTED.
  virtual Result<Hwnd> window_from_point(POINT /*at*/) {
    return Result<Hwnd>::failure(ERROR_CALL_NOT_IMPLEMENTED, "no point query");
  }
  virtual Result<Hwnd> get_ancestor(Hwnd /*hwnd*/, std::uint32_t /*flags*/) {
    return Result<Hwnd>::failure(ERROR_CALL_NOT_IMPLEMENTED, "no window tree");
  }
  virtual Result<bool> client_to_screen(Hwnd /*hwnd*/, POINT& /*point*/) {
    return Result<bool>::failure(ERROR_CALL_NOT_IMPLEMENTED, "no window tree");
  }
  virtual Result<bool> enum_display_monitors(Handle /*dc*/, const RECT* /*clip*/, const MonitorEnumProc& /*proc*/,
                                             std::intptr_t /*data*/) {
    return Result<bool>::failure(ERROR_CALL_NOT_IMPLEMENTED, "no monitor list");
  }
  virtual Result<std::int32_t> dwm_cloaked(Hwnd /*hwnd*/, std::uint32_t& /*out*/) {
    return Result<std::int32_t>{HRESULT_E_NOTIMPL, ERROR_CALL_NOT_IMPLEMENTED, "no cloaking"};
  }
};

inline constexpr std::uint32_t SRCCOPY = 0xCC0020;
inline constexpr std::int32_t COLORONCOLOR = 3;

// The simulated desktop's, else the real desktop's (X11), else null; chosen
// in platform/backend.cpp.
std::shared_ptr<GuiApi> gui_api();

}  // namespace quorvel::platform
