#include "overlays/zielrahmen/bindungen.h"

#include <stdexcept>

#include "overlays/zielrahmen/zustand.h"
#include "platform/backend.h"

namespace quorvel::zielrahmen {
namespace {

using platform::Blend;
using platform::GuiApi;

// The window system behind every call, looked up per call: a binding stays
// valid while the desktop behind it is replaced.
std::shared_ptr<GuiApi> gui() { return platform::gui_api(); }

template <class Binding>
const Binding& binden(std::atomic<const Binding*>& feld) {
  if (const Binding* fertig = feld.load(std::memory_order_acquire)) return *fertig;
  auto& m = intern::modul();
  std::lock_guard guard(m.dll_lock);
  if (!feld.load(std::memory_order_relaxed)) {
    if (!gui()) throw std::runtime_error("no window system");
    feld.store(new Binding, std::memory_order_release);  // lives as long as the process
  }
  return *feld.load(std::memory_order_relaxed);
}

}  // namespace

namespace intern {

Modulzustand& modul() {
  static auto* zustand = new Modulzustand;
  return *zustand;
}

const User32& user32() { return binden(modul().u32); }
const Gdi32& gdi32() { return binden(modul().g32); }
const Kernel32& kernel32() { return binden(modul().k32); }

const Zeichnen& zeichen_prototypen() {
  static const Zeichnen zeichnen;
  return zeichnen;
}

Handle hinstanz() {
  auto& m = modul();
  if (const Handle h = m.hinstanz_wert.load()) return h;
  const Handle h = kernel32().GetModuleHandleW(nullptr);
  m.hinstanz_wert.store(h);
  return h;
}

std::uintptr_t def_window_proc_adresse() {
  auto& m = modul();
  if (const auto a = m.defproc_adresse.load()) return a;
  user32();  // the address is the user32 binding's
  const auto g = gui();
  const std::uintptr_t a = g ? g->def_window_proc_address() : 0;
  m.defproc_adresse.store(a);
  return a;
}

WNDCLASS wndclass_defproc(const std::u16string& name, Handle hinstanz) {
  WNDCLASS wc{};
  wc.lpfnWndProc = def_window_proc_adresse();
  wc.hInstance = hinstanz;
  wc.lpszClassName = name.c_str();
  return wc;
}

void log(const std::string& text) noexcept {
  try {
    if (const auto haken = modul().lesen(modul().protokoll_haken); haken && *haken)
      (*haken)("zielrahmen: " + text);
  } catch (...) {
    // A failing log writer must not take a frame thread down.
  }
}

std::u16string klassenname(std::u16string_view stamm) {
  std::u16string name(stamm);
  for (const char c : std::to_string(kernel32().GetCurrentThreadId())) name.push_back(static_cast<char16_t>(c));
  return name;
}

void pumpen(const User32& u, MSG& msg) {
  while (u.PeekMessageW(&msg, 0, 0, 0, platform::PM_REMOVE)) {
    u.TranslateMessage(&msg);
    u.DispatchMessageW(&msg);
  }
}

}  // namespace intern

void setze_protokoll_haken(std::function<void(const std::string&)> haken) {
  auto& m = intern::modul();
  auto neu = std::make_shared<const std::function<void(const std::string&)>>(std::move(haken));
  std::lock_guard guard(m.anschluss_lock);
  m.protokoll_haken = std::move(neu);
}

std::uint16_t User32::RegisterClassW(const WNDCLASS* wc) const {
  const auto g = gui();
  if (!g || !wc || !wc->lpszClassName) return 0;
  return g->register_class(wc->lpszClassName, wc->hInstance, wc->lpfnWndProc).value;
}

bool User32::UnregisterClassW(const char16_t* name, Handle instance) const {
  const auto g = gui();
  return g && name && g->unregister_class(name, instance).value;
}

Hwnd User32::CreateWindowExW(std::uint32_t ex_style, const char16_t* class_name,
                             const char16_t* title, std::uint32_t style, int x, int y, int w, int h,
                             Hwnd parent, Handle /*menu*/, Handle instance, void* /*param*/) const {
  const auto g = gui();
  if (!g || !class_name) return 0;
  return g->create_window_ex(ex_style, class_name, title ? title : u"", style, x, y, w, h, parent,
                             instance)
      .value;
}

bool User32::DestroyWindow(Hwnd hwnd) const {
  const auto g = gui();
  return g && g->destroy_window(hwnd).value;
}

bool User32::ShowWindow(Hwnd hwnd, int cmd) const {
  const auto g = gui();
  return g && g->show_window(hwnd, cmd).value;
}

bool User32::SetWindowPos(Hwnd hwnd, Hwnd after, int x, int y, int cx, int cy,
                          std::uint32_t flags) const {
  const auto g = gui();
  return g && g->set_window_pos(hwnd, after, x, y, cx, cy, flags).value;
}

int User32::SetWindowRgn(Hwnd hwnd, Handle region, bool redraw) const {
  const auto g = gui();
  return g ? g->set_window_rgn(hwnd, region, redraw).value : 0;
}

bool User32::UpdateLayeredWindow(Hwnd hwnd, Handle /*dst_dc*/, const POINT* at, const SIZE* size,
                                 Handle src_dc, const POINT* src_at, std::uint32_t /*key*/,
                                 const BLENDFUNCTION* blend, std::uint32_t flags) const {
  const auto g = gui();
  if (!g || !blend) return false;
  const Blend b{blend->BlendOp, blend->BlendFlags, blend->SourceConstantAlpha, blend->AlphaFormat};
  return g->update_layered_window(hwnd, at, size, src_dc, src_at ? *src_at : POINT{0, 0}, b, flags)
      .value;
}

Handle User32::BeginDeferWindowPos(int n) const {
  const auto g = gui();
  return g ? g->begin_defer_window_pos(n).value : 0;
}

Handle User32::DeferWindowPos(Handle batch, Hwnd hwnd, Hwnd after, int x, int y, int cx, int cy,
                              std::uint32_t flags) const {
  const auto g = gui();
  return g ? g->defer_window_pos(batch, hwnd, after, x, y, cx, cy, flags).value : 0;
}

bool User32::EndDeferWindowPos(Handle batch) const {
  const auto g = gui();
  return g && g->end_defer_window_pos(batch).value;
}

std::uint32_t User32::MsgWaitForMultipleObjectsEx(std::uint32_t n, const Handle* handles,
                                                  std::uint32_t timeout_ms,
                                                  std::uint32_t /*wake_mask*/,
                                                  std::uint32_t /*flags*/) const {
  const auto g = gui();
  if (!g || (n && !handles)) return platform::WAIT_FAILED;
  return g->msg_wait({handles, n}, timeout_ms).value;
}

bool User32::PeekMessageW(MSG* msg, Hwnd hwnd, std::uint32_t min, std::uint32_t max,
                          std::uint32_t remove) const {
  const auto g = gui();
  return g && msg && g->peek_message(*msg, hwnd, min, max, remove).value;
}

// No window of the frame takes keyboard input, so no message here ever
// becomes a character message.
bool User32::TranslateMessage(const MSG* /*msg*/) const { return false; }

std::int64_t User32::DispatchMessageW(const MSG* msg) const {
  const auto g = gui();
  return g && msg ? g->dispatch_message(*msg).value : 0;
}

std::int64_t User32::DefWindowProcW(Hwnd hwnd, std::uint32_t msg, std::uint64_t wp, std::int64_t lp) const {
  const auto g = gui();
  return g ? g->def_window_proc(hwnd, msg, wp, lp).value : 0;
}

bool User32::SetLayeredWindowAttributes(Hwnd hwnd, std::uint32_t key, std::uint8_t alpha,
                                        std::uint32_t flags) const {
  const auto g = gui();
  return g && g->set_layered_window_attributes(hwnd, key, alpha, flags).value;
}

Handle User32::BeginPaint(Hwnd hwnd, PAINTSTRUCT* ps) const {
  const auto g = gui();
  if (!g || !ps) return 0;
  *ps = PAINTSTRUCT{};
  ps->hdc = g->begin_paint(hwnd).value;
  if (const auto r = g->get_window_rect(hwnd); ps->hdc && r.ok())
    ps->rcPaint = RECT{0, 0, r.value.right - r.value.left, r.value.bottom - r.value.top};
  return ps->hdc;
}

bool User32::EndPaint(Hwnd hwnd, const PAINTSTRUCT* ps) const {
  const auto g = gui();
  return g && ps && ps->hdc && g->end_paint(hwnd, ps->hdc).value;
}

Handle User32::SetWinEventHook(std::uint32_t event_min, std::uint32_t event_max, Handle /*module*/,
                               const platform::WinEventProc& proc, std::uint32_t pid,
                               std::uint32_t tid, std::uint32_t flags) const {
  const auto g = gui();
  return g ? g->set_win_event_hook(event_min, event_max, proc, pid, tid, flags).value : 0;
}

int User32::UnhookWinEvent(Handle hook) const {
  const auto g = gui();
  return g && g->unhook_win_event(hook).value ? 1 : 0;
}

Handle User32::MonitorFromWindow(Hwnd hwnd, std::uint32_t flags) const {
  const auto g = gui();
  return g ? g->monitor_from_window(hwnd, flags).value : 0;
}

bool User32::GetMonitorInfoW(Handle monitor, MONITORINFO* info) const {
  const auto g = gui();
  // Windows refuses a record whose size field is not its own.
  if (!g || !info || info->cbSize != sizeof(MONITORINFO)) return false;
  const auto r = g->get_monitor_info(monitor);
  if (!r.ok()) return false;
  info->rcMonitor = r.value.rcMonitor;
  info->rcWork = r.value.rcWork;
  info->dwFlags = r.value.dwFlags;
  return true;
}

std::uint32_t User32::GetWindowThreadProcessId(Hwnd hwnd, std::uint32_t* pid) const {
  const auto w = platform::window_api();
  const auto r = w ? w->get_window_thread_process_id(hwnd) : platform::Result<platform::ThreadProcess>{};
  if (pid) *pid = r.value.process;
  return r.value.thread;
}

Handle Gdi32::CreateRoundRectRgn(int x1, int y1, int x2, int y2, int w, int h) const {
  const auto g = gui();
  return g ? g->create_round_rect_rgn(x1, y1, x2, y2, w, h).value : 0;
}

int Gdi32::CombineRgn(Handle dest, Handle src1, Handle src2, int mode) const {
  const auto g = gui();
  return g ? g->combine_rgn(dest, src1, src2, mode).value : platform::RGN_ERROR;
}

bool Gdi32::DeleteObject(Handle object) const {
  const auto g = gui();
  return g && g->delete_object(object).value;
}

Handle Gdi32::CreateCompatibleDC(Handle dc) const {
  const auto g = gui();
  return g ? g->create_compatible_dc(dc).value : 0;
}

bool Gdi32::DeleteDC(Handle dc) const {
  const auto g = gui();
  return g && g->delete_dc(dc).value;
}

Handle Gdi32::SelectObject(Handle dc, Handle object) const {
  const auto g = gui();
  return g ? g->select_object(dc, object).value : 0;
}

Handle Gdi32::CreateDIBSection(Handle dc, const BITMAPINFOHEADER* header, std::uint32_t usage,
                               void** bits, Handle /*section*/, std::uint32_t /*offset*/) const {
  const auto g = gui();
  if (bits) *bits = nullptr;
  if (!g || !header || header->biSize != sizeof(BITMAPINFOHEADER) ||
      usage != platform::DIB_RGB_COLORS)
    return 0;
  const auto r = g->create_dib_section(dc, header->biWidth, header->biHeight, header->biBitCount,
                                       header->biCompression);
  if (bits) *bits = r.value.bits;
  return r.value.bitmap;
}

Handle Kernel32::GetModuleHandleW(const char16_t* name) const {
  const auto g = gui();
  // The frame only ever asks for its own executable.
  return g && !name ? g->get_module_handle() : 0;
}

std::uint32_t Kernel32::GetCurrentThreadId() const {
  const auto w = platform::window_api();
  return w ? w->get_current_thread_id() : 0;
}

bool Zeichnen::FillRgn(Handle dc, Handle region, Handle brush) const {
  const auto g = gui();
  return g && g->fill_rgn(dc, region, brush).value;
}

// Straight to the window system, not through the frame's gdi32 binding:
// drawing into a memory DC needs no frame at all.
Handle Zeichnen::CreateRoundRectRgn(int x1, int y1, int x2, int y2, int w, int h) const {
  return Gdi32{}.CreateRoundRectRgn(x1, y1, x2, y2, w, h);
}

int Zeichnen::CombineRgn(Handle dest, Handle src1, Handle src2, int mode) const {
  return Gdi32{}.CombineRgn(dest, src1, src2, mode);
}

Handle Zeichnen::CreateSolidBrush(std::uint32_t colorref) const {
  const auto g = gui();
  return g ? g->create_solid_brush(colorref).value : 0;
}

bool Zeichnen::DeleteObject(Handle object) const { return Gdi32{}.DeleteObject(object); }

// Unnamed objects only: the frame never shares its timer or wake event.
Handle Kernel32::CreateWaitableTimerExW(void* /*security*/, const char16_t* name,
                                        std::uint32_t /*flags*/, std::uint32_t /*access*/) const {
  const auto g = gui();
  return g && !name ? g->create_waitable_timer().value : 0;
}

int Kernel32::SetWaitableTimer(Handle timer, const std::int64_t* due, std::int32_t period,
                               void* routine, void* /*argument*/, bool /*resume*/) const {
  const auto g = gui();
  if (!g || !due || period || routine) return 0;
  return g->set_waitable_timer(timer, *due).value ? 1 : 0;
}

int Kernel32::CloseHandle(Handle handle) const {
  const auto g = gui();
  return g && g->close_waitable(handle).value ? 1 : 0;
}

Handle Kernel32::CreateEventW(void* /*security*/, bool manual_reset, bool signalled,
                              const char16_t* name) const {
  const auto g = gui();
  return g && !name ? g->create_event(manual_reset, signalled).value : 0;
}

int Kernel32::SetEvent(Handle event) const {
  const auto g = gui();
  return g && g->set_event(event).value ? 1 : 0;
}

}  // namespace quorvel::zielrahmen
