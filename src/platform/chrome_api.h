#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui_api.h"
#include "platform/result.h"
#include "platform/win32_types.h"

// The window-system calls that give a frameless window of our own the
// behaviour of a framed one: style words, show state and placement,
// monitors, the system menu, posted and registered messages, leave
// tracking, the shell's app bars, DWM frame settings and the foreground
// calls. Shaped like user32, shell32, dwmapi and kernel32, with their
// numbers and record layouts; every handle and pointer-sized value keeps
// its full width.
namespace quorvel::platform {

// Hit-test codes.
inline constexpr std::intptr_t HTCLIENT = 1;
inline constexpr std::intptr_t HTCAPTION = 2;
inline constexpr std::intptr_t HTMAXBUTTON = 9;
inline constexpr std::intptr_t HTLEFT = 10;
inline constexpr std::intptr_t HTRIGHT = 11;
inline constexpr std::intptr_t HTTOP = 12;
inline constexpr std::intptr_t HTTOPLEFT = 13;
inline constexpr std::intptr_t HTTOPRIGHT = 14;
inline constexpr std::intptr_t HTBOTTOM = 15;
inline constexpr std::intptr_t HTBOTTOMLEFT = 16;
inline constexpr std::intptr_t HTBOTTOMRIGHT = 17;

// Messages of a frameless window's procedure.
inline constexpr std::uint32_t WM_MOVE = 0x0003;
inline constexpr std::uint32_t WM_SIZE = 0x0005;
inline constexpr std::uint32_t WM_GETMINMAXINFO = 0x0024;
inline constexpr std::uint32_t WM_WINDOWPOSCHANGING = 0x0046;
inline constexpr std::uint32_t WM_STYLECHANGING = 0x007C;
inline constexpr std::uint32_t WM_DISPLAYCHANGE = 0x007E;
inline constexpr std::uint32_t WM_NCCALCSIZE = 0x0083;
inline constexpr std::uint32_t WM_NCHITTEST = 0x0084;
inline constexpr std::uint32_t WM_NCLBUTTONDOWN = 0x00A1;
inline constexpr std::uint32_t WM_NCLBUTTONUP = 0x00A2;
inline constexpr std::uint32_t WM_NCRBUTTONUP = 0x00A5;
inline constexpr std::uint32_t WM_SYSCHAR = 0x0106;
inline constexpr std::uint32_t WM_SYSCOMMAND = 0x0112;
inline constexpr std::uint32_t WM_CAPTURECHANGED = 0x0215;
inline constexpr std::uint32_t WM_NCMOUSELEAVE = 0x02A2;
inline constexpr std::uint32_t WM_DPICHANGED = 0x02E0;

// System commands.
inline constexpr std::uint32_t SC_SIZE = 0xF000;
inline constexpr std::uint32_t SC_MOVE = 0xF010;
inline constexpr std::uint32_t SC_MINIMIZE = 0xF020;
inline constexpr std::uint32_t SC_MAXIMIZE = 0xF030;
inline constexpr std::uint32_t SC_CLOSE = 0xF060;
inline constexpr std::uint32_t SC_KEYMENU = 0xF100;
inline constexpr std::uint32_t SC_RESTORE = 0xF120;

// Menus.
inline constexpr std::uint32_t MF_BYCOMMAND = 0x0;
inline constexpr std::uint32_t MF_ENABLED = 0x0;
inline constexpr std::uint32_t MF_GRAYED = 0x1;
inline constexpr std::uint32_t TPM_LEFTALIGN = 0x0;
inline constexpr std::uint32_t TPM_TOPALIGN = 0x0;
inline constexpr std::uint32_t TPM_RIGHTBUTTON = 0x2;
inline constexpr std::uint32_t TPM_RETURNCMD = 0x100;

// Leave tracking.
inline constexpr std::uint32_t TME_LEAVE = 0x2;
inline constexpr std::uint32_t TME_NONCLIENT = 0x10;

// Window styles.
inline constexpr std::int32_t GWL_EXSTYLE = -20;
inline constexpr std::uint32_t WS_MAXIMIZEBOX = 0x10000;
inline constexpr std::uint32_t WS_MINIMIZEBOX = 0x20000;
inline constexpr std::uint32_t WS_THICKFRAME = 0x40000;
inline constexpr std::uint32_t WS_SYSMENU = 0x80000;
inline constexpr std::uint32_t WS_CAPTION = 0xC00000;

// Show commands and placements.
inline constexpr std::int32_t SW_SHOWNORMAL = 1;
inline constexpr std::int32_t SW_SHOWMINIMIZED = 2;
inline constexpr std::int32_t SW_MAXIMIZE = 3;
inline constexpr std::int32_t SW_MINIMIZE = 6;
inline constexpr std::int32_t SW_RESTORE = 9;

inline constexpr std::uint32_t SWP_FRAMECHANGED = 0x20;
inline constexpr std::uint32_t SWP_NOOWNERZORDER = 0x200;

// DWM.
inline constexpr std::uint32_t DWMWA_WINDOW_CORNER_PREFERENCE = 33;
inline constexpr std::int32_t DWMWCP_DONOTROUND = 1;
inline constexpr std::int32_t DWMWCP_ROUND = 2;

// Foreground right, flashing.
inline constexpr std::uint32_t ASFW_ANY = 0xFFFFFFFF;
inline constexpr std::uint32_t FLASHW_ALL = 0x3;
inline constexpr std::uint32_t FLASHW_TIMERNOFG = 0xC;

// App bars.
inline constexpr std::uint32_t ABM_GETSTATE = 0x4;
inline constexpr std::uint32_t ABM_GETAUTOHIDEBAREX = 0xB;
inline constexpr std::uint32_t ABS_AUTOHIDE = 0x1;
inline constexpr std::uint32_t ABE_LEFT = 0;
inline constexpr std::uint32_t ABE_TOP = 1;
inline constexpr std::uint32_t ABE_RIGHT = 2;
inline constexpr std::uint32_t ABE_BOTTOM = 3;

// The records, in the layouts Windows gives them.
struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

struct STYLESTRUCT {
  std::uint32_t styleOld;
  std::uint32_t styleNew;
};

struct WINDOWPOS {
  Hwnd hwnd;
  Hwnd hwndInsertAfter;
  std::int32_t x;
  std::int32_t y;
  std::int32_t cx;
  std::int32_t cy;
  std::uint32_t flags;
};

struct WINDOWPLACEMENT {
  std::uint32_t length;
  std::uint32_t flags;
  std::uint32_t showCmd;
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;
};

struct APPBARDATA {
  std::uint32_t cbSize;
  Hwnd hWnd;
  std::uint32_t uCallbackMessage;
  std::uint32_t uEdge;
  RECT rc;
  std::intptr_t lParam;
};

struct TRACKMOUSEEVENT {
  std::uint32_t cbSize;
  std::uint32_t dwFlags;
  Hwnd hwndTrack;
  std::uint32_t dwHoverTime;
};

struct FLASHWINFO {
  std::uint32_t cbSize;
  Hwnd hwnd;
  std::uint32_t dwFlags;
  std::uint32_t uCount;
  std::uint32_t dwTimeout;
};

struct MARGINS {
  std::int32_t cxLeftWidth;
  std::int32_t cxRightWidth;
  std::int32_t cyTopHeight;
  std::int32_t cyBottomHeight;
};

static_assert(sizeof(void*) != 8 || (sizeof(APPBARDATA) == 48 && sizeof(TRACKMOUSEEVENT) == 24 &&
                                     sizeof(WINDOWPOS) == 40 && sizeof(FLASHWINFO) == 32));
static_assert(sizeof(WINDOWPLACEMENT) == 44 && sizeof(MINMAXINFO) == 40);

class ChromeApi {
 public:
  virtual ~ChromeApi() = default;

  // GetWindowLongPtrW / SetWindowLongPtrW for GWL_STYLE and GWL_EXSTYLE:
  // the word sign-extended to pointer width. A style write tells the window
  // WM_STYLECHANGING first (the proposal may be changed there) and answers
  // the previous word; a failed write answers 0 with its error.
  virtual Result<std::intptr_t> get_window_long_ptr(Hwnd hwnd, std::int32_t index) = 0;
  virtual Result<std::intptr_t> set_window_long_ptr(Hwnd hwnd, std::int32_t index,
                                                    std::intptr_t value) = 0;
  virtual Result<bool> is_window(Hwnd hwnd) = 0;
  virtual Result<bool> is_window_visible(Hwnd hwnd) = 0;
  virtual Result<bool> is_zoomed(Hwnd hwnd) = 0;
  virtual Result<bool> is_iconic(Hwnd hwnd) = 0;
  // ShowWindow, SetWindowPos, SetWindowPlacement: the window's procedure
  // gets its size and position messages before the call returns.
  virtual Result<bool> show_window(Hwnd hwnd, std::int32_t cmd) = 0;
  virtual Result<bool> set_window_pos(Hwnd hwnd, Hwnd after, std::int32_t x, std::int32_t y,
                                      std::int32_t cx, std::int32_t cy, std::uint32_t flags) = 0;
  virtual Result<bool> get_window_placement(Hwnd hwnd, WINDOWPLACEMENT& placement) = 0;
  virtual Result<bool> set_window_placement(Hwnd hwnd, const WINDOWPLACEMENT& placement) = 0;
  virtual Result<RECT> get_window_rect(Hwnd hwnd) = 0;

  // MonitorFromWindow, GetMonitorInfoW; EnumDisplayMonitors, the monitor
  // rectangles in the system's order (false: the enumeration failed).
  virtual Result<Handle> monitor_from_window(Hwnd hwnd, std::uint32_t flags) = 0;
  virtual Result<MonitorInfo> get_monitor_info(Handle monitor) = 0;
  virtual Result<bool> enum_display_monitors(const std::function<bool(Handle, const RECT&)>& each) = 0;

  // GetSystemMenu, EnableMenuItem (the item's previous state),
  // SetMenuDefaultItem, TrackPopupMenu (with TPM_RETURNCMD: the chosen
  // command, 0 when dismissed; it runs its own message loop).
  virtual Result<Handle> get_system_menu(Hwnd hwnd, bool revert) = 0;
  virtual Result<std::int32_t> enable_menu_item(Handle menu, std::uint32_t item,
                                                std::uint32_t flags) = 0;
  virtual Result<bool> set_menu_default_item(Handle menu, std::uint32_t item, bool by_position) = 0;
  virtual Result<std::int32_t> track_popup_menu(Handle menu, std::uint32_t flags, std::int32_t x,
                                                std::int32_t y, Hwnd owner) = 0;

  // PostMessageW (delivered after every sent message of the moment),
  // RegisterWindowMessageW (0 on failure), TrackMouseEvent.
  virtual Result<bool> post_message(Hwnd hwnd, std::uint32_t msg, std::uintptr_t wparam,
                                    std::intptr_t lparam) = 0;
  virtual Result<std::uint32_t> register_window_message(const std::u16string& name) = 0;
  virtual Result<bool> track_mouse_event(const TRACKMOUSEEVENT& request) = 0;

  // SHAppBarMessage.
  virtual Result<std::intptr_t> sh_app_bar_message(std::uint32_t msg, APPBARDATA& data) = 0;

  // DwmSetWindowAttribute with a 32-bit value, DwmExtendFrameIntoClientArea
  // (the HRESULT in value, 0 on success).
  virtual Result<std::int32_t> dwm_set_window_attribute(Hwnd hwnd, std::uint32_t attribute,
                                                        std::int32_t value) = 0;
  virtual Result<std::int32_t> dwm_extend_frame_into_client_area(Hwnd hwnd,
                                                                 const MARGINS& margins) = 0;

  // The foreground: SetForegroundWindow (the foreground rule applies),
  // GetForegroundWindow, GetWindowThreadProcessId (the thread),
  // AttachThreadInput, BringWindowToTop, AllowSetForegroundWindow,
  // FlashWindowEx, GetCurrentThreadId, and a SendMessageTimeoutW probe.
  virtual Result<bool> set_foreground_window(Hwnd hwnd) = 0;
  virtual Result<Hwnd> get_foreground_window() = 0;
  virtual Result<Tid> get_window_thread_id(Hwnd hwnd) = 0;
  virtual Result<bool> attach_thread_input(Tid own, Tid other, bool attach) = 0;
  virtual Result<bool> bring_window_to_top(Hwnd hwnd) = 0;
  virtual Result<bool> allow_set_foreground_window(std::uint32_t pid) = 0;
  virtual Result<bool> flash_window_ex(const FLASHWINFO& info) = 0;
  virtual Tid get_current_thread_id() = 0;
  virtual Result<std::intptr_t> send_message_timeout(Hwnd hwnd, std::uint32_t msg,
                                                     std::uintptr_t wparam, std::uintptr_t lparam,
                                                     std::uint32_t flags, std::uint32_t timeout_ms,
                                                     std::uintptr_t* result) = 0;
};

// The simulated desktop's, or null where this machine has no such windows.
std::shared_ptr<ChromeApi> chrome_api();

}  // namespace quorvel::platform
