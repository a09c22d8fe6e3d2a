#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "overlays/zielrahmen/nativ.h"
#include "platform/gui_api.h"

// The frame's own access to the window system: one binding per system
// library, made once per process, with one fixed signature per call the
// frame makes. Calls answer what Windows answers on failure (0, false) when
// the window system has gone away since.
namespace quorvel::zielrahmen {

using platform::MSG;
using platform::POINT;
using platform::SIZE;

class User32 {
 public:
  std::uint16_t RegisterClassW(const WNDCLASS* wc) const;
  bool UnregisterClassW(const char16_t* name, Handle instance) const;
  Hwnd CreateWindowExW(std::uint32_t ex_style, const char16_t* class_name, const char16_t* title,
                       std::uint32_t style, int x, int y, int w, int h, Hwnd parent, Handle menu,
                       Handle instance, void* param) const;
  bool DestroyWindow(Hwnd hwnd) const;
  bool ShowWindow(Hwnd hwnd, int cmd) const;
  bool SetWindowPos(Hwnd hwnd, Hwnd after, int x, int y, int cx, int cy, std::uint32_t flags) const;
  int SetWindowRgn(Hwnd hwnd, Handle region, bool redraw) const;
  bool UpdateLayeredWindow(Hwnd hwnd, Handle dst_dc, const POINT* at, const SIZE* size,
                           Handle src_dc, const POINT* src_at, std::uint32_t key,
                           const BLENDFUNCTION* blend, std::uint32_t flags) const;
  Handle BeginDeferWindowPos(int n) const;
  Handle DeferWindowPos(Handle batch, Hwnd hwnd, Hwnd after, int x, int y, int cx, int cy,
                        std::uint32_t flags) const;
  bool EndDeferWindowPos(Handle batch) const;
  std::uint32_t MsgWaitForMultipleObjectsEx(std::uint32_t n, const Handle* handles,
                                            std::uint32_t timeout_ms, std::uint32_t wake_mask,
                                            std::uint32_t flags) const;
  bool PeekMessageW(MSG* msg, Hwnd hwnd, std::uint32_t min, std::uint32_t max,
                    std::uint32_t remove) const;
  bool TranslateMessage(const MSG* msg) const;
  std::int64_t DispatchMessageW(const MSG* msg) const;
  std::int64_t DefWindowProcW(Hwnd hwnd, std::uint32_t msg, std::uint64_t wp, std::int64_t lp) const;
  bool SetLayeredWindowAttributes(Hwnd hwnd, std::uint32_t key, std::uint8_t alpha, std::uint32_t flags) const;
  Handle BeginPaint(Hwnd hwnd, PAINTSTRUCT* ps) const;
  bool EndPaint(Hwnd hwnd, const PAINTSTRUCT* ps) const;
  // The callback stands where Windows takes a WINEVENTPROC; whoever sets
  // the hook keeps it alive until the hook is removed.
  Handle SetWinEventHook(std::uint32_t event_min, std::uint32_t event_max, Handle module,
                         const platform::WinEventProc& proc, std::uint32_t pid, std::uint32_t tid,
                         std::uint32_t flags) const;
  int UnhookWinEvent(Handle hook) const;
  Handle MonitorFromWindow(Hwnd hwnd, std::uint32_t flags) const;
  bool GetMonitorInfoW(Handle monitor, MONITORINFO* info) const;
  std::uint32_t GetWindowThreadProcessId(Hwnd hwnd, std::uint32_t* pid) const;
};

class Gdi32 {
 public:
  Handle CreateRoundRectRgn(int x1, int y1, int x2, int y2, int w, int h) const;
  int CombineRgn(Handle dest, Handle src1, Handle src2, int mode) const;
  bool DeleteObject(Handle object) const;
  Handle CreateCompatibleDC(Handle dc) const;
  bool DeleteDC(Handle dc) const;
  Handle SelectObject(Handle dc, Handle object) const;
  Handle CreateDIBSection(Handle dc, const BITMAPINFOHEADER* header, std::uint32_t usage,
                          void** bits, Handle section, std::uint32_t offset) const;
};

// The drawing calls of the band, the same whether it is drawn into a window
// or into a memory DC, so a picture made without a window shows exactly
// what the window shows.
class Zeichnen {
 public:
  bool FillRgn(Handle dc, Handle region, Handle brush) const;
  Handle CreateRoundRectRgn(int x1, int y1, int x2, int y2, int w, int h) const;
  int CombineRgn(Handle dest, Handle src1, Handle src2, int mode) const;
  Handle CreateSolidBrush(std::uint32_t colorref) const;
  bool DeleteObject(Handle object) const;
};

class Kernel32 {
 public:
  Handle GetModuleHandleW(const char16_t* name) const;
  std::uint32_t GetCurrentThreadId() const;
  Handle CreateWaitableTimerExW(void* security, const char16_t* name, std::uint32_t flags,
                                std::uint32_t access) const;
  int SetWaitableTimer(Handle timer, const std::int64_t* due, std::int32_t period, void* routine,
                       void* argument, bool resume) const;
  int CloseHandle(Handle handle) const;
  Handle CreateEventW(void* security, bool manual_reset, bool signalled, const char16_t* name) const;
  int SetEvent(Handle event) const;
};

// The frame's log lines go to whoever set the hook (the text injector's
// line writer), prefixed "zielrahmen: "; without a hook they are dropped.
void setze_protokoll_haken(std::function<void(const std::string&)> haken);

namespace intern {

// Each raises when no window system is there; nothing is kept then and the
// next call tries again.
const User32& user32();
const Gdi32& gdi32();
const Kernel32& kernel32();

// The drawing calls; cheap, and the same every time.
const Zeichnen& zeichen_prototypen();

Handle hinstanz();
std::uintptr_t def_window_proc_adresse();
// Unregistered; the record points into `name`, which must outlive it.
WNDCLASS wndclass_defproc(const std::u16string& name, Handle hinstanz);
void log(const std::string& text) noexcept;
// `stamm` followed by the calling thread's identifier, so no two frame
// threads ever register the same class.
std::u16string klassenname(std::u16string_view stamm);
// Takes and dispatches every message waiting for the calling thread; the
// WinEvent callbacks of its hooks run here.
void pumpen(const User32& u, MSG& msg);

}  // namespace intern
}  // namespace quorvel::zielrahmen
