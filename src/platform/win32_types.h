#pragma once

#include <cstdint>

// The records, numbers and handle kinds of the Windows facilities the program
// calls, with the values and layouts the callers rely on. Written here from
// what the callers expect; the layouts match the 64-bit and 32-bit ABI so a
// record's size is what SendInput and GetGUIThreadInfo are told.
namespace quorvel::platform {

using Hwnd = std::uintptr_t;    // 0: no window
using Handle = std::uintptr_t;  // 0: no handle
using Pid = std::uint32_t;
using Tid = std::uint32_t;

// Integrity levels (last sub-authority of the mandatory label).
inline constexpr std::uint32_t INTEGRITY_LOW = 0x1000;
inline constexpr std::uint32_t INTEGRITY_MEDIUM = 0x2000;
inline constexpr std::uint32_t INTEGRITY_HIGH = 0x3000;
inline constexpr std::uint32_t INTEGRITY_SYSTEM = 0x4000;

// Access rights and information classes.
inline constexpr std::uint32_t PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;
// What the kernel waits answer.
inline constexpr std::uint32_t WAIT_OBJECT_0 = 0;
inline constexpr std::uint32_t WAIT_TIMEOUT = 258;
inline constexpr std::uint32_t WAIT_FAILED = 0xFFFFFFFF;
inline constexpr std::uint32_t TOKEN_QUERY = 8;
inline constexpr std::uint32_t TOKEN_INTEGRITY_LEVEL_CLASS = 25;
inline constexpr std::uint32_t DESKTOP_READOBJECTS = 1;

// Window messages.
inline constexpr std::uint32_t WM_NULL = 0;
inline constexpr std::uint32_t WM_GETTEXT = 13;
inline constexpr std::uint32_t WM_GETTEXTLENGTH = 14;
inline constexpr std::uint32_t EM_GETSEL = 176;
inline constexpr std::uint32_t EM_SETPASSWORDCHAR = 204;
inline constexpr std::uint32_t EM_GETPASSWORDCHAR = 210;
inline constexpr std::uint32_t WM_KEYDOWN = 256;
inline constexpr std::uint32_t WM_KEYUP = 257;
inline constexpr std::uint32_t WM_SYSKEYDOWN = 260;
inline constexpr std::uint32_t WM_SYSKEYUP = 261;
inline constexpr std::uint32_t WM_MOUSEMOVE = 512;
inline constexpr std::uint32_t WM_LBUTTONDOWN = 513;
inline constexpr std::uint32_t WM_LBUTTONUP = 514;
inline constexpr std::uint32_t WM_RBUTTONDOWN = 516;
inline constexpr std::uint32_t WM_RBUTTONUP = 517;
inline constexpr std::uint32_t WM_MBUTTONDOWN = 519;
inline constexpr std::uint32_t WM_MBUTTONUP = 520;
inline constexpr std::uint32_t WM_MOUSEWHEEL = 522;
inline constexpr std::uint32_t WM_XBUTTONDOWN = 523;
inline constexpr std::uint32_t WM_XBUTTONUP = 524;

// SendMessageTimeoutW flags.
inline constexpr std::uint32_t SMTO_BLOCK = 1;
inline constexpr std::uint32_t SMTO_ABORTIFHUNG = 2;
inline constexpr std::uint32_t SMTO_ERRORONEXIT = 32;

// Window styles.
inline constexpr std::int32_t GWL_STYLE = -16;
inline constexpr std::uint32_t ES_MULTILINE = 0x0004;
inline constexpr std::uint32_t ES_PASSWORD = 0x0020;
inline constexpr std::uint32_t WS_VISIBLE = 0x10000000;
inline constexpr std::uint32_t WS_MINIMIZE = 0x20000000;
inline constexpr Hwnd HWND_MESSAGE = static_cast<Hwnd>(-3);

// Input records.
inline constexpr std::uint32_t INPUT_MOUSE = 0;
inline constexpr std::uint32_t INPUT_KEYBOARD = 1;
inline constexpr std::uint32_t INPUT_HARDWARE = 2;
inline constexpr std::uint32_t KEYEVENTF_EXTENDEDKEY = 1;
inline constexpr std::uint32_t KEYEVENTF_KEYUP = 2;
inline constexpr std::uint32_t KEYEVENTF_UNICODE = 4;
inline constexpr std::uint32_t KEYEVENTF_SCANCODE = 8;

struct MOUSEINPUT {
  std::int32_t dx;
  std::int32_t dy;
  std::uint32_t mouseData;
  std::uint32_t dwFlags;
  std::uint32_t time;
  std::uintptr_t dwExtraInfo;
};

struct KEYBDINPUT {
  std::uint16_t wVk;
  std::uint16_t wScan;
  std::uint32_t dwFlags;
  std::uint32_t time;
  std::uintptr_t dwExtraInfo;
};

struct HARDWAREINPUT {
  std::uint32_t uMsg;
  std::uint16_t wParamL;
  std::uint16_t wParamH;
};

struct INPUT {
  std::uint32_t type;
  union {
    MOUSEINPUT mi;
    KEYBDINPUT ki;
    HARDWAREINPUT hi;
  } u;
};
static_assert(sizeof(INPUT) == (sizeof(void*) == 8 ? 40 : 28));

// Low-level hook records.
inline constexpr std::uint32_t LLKHF_EXTENDED = 0x01;
inline constexpr std::uint32_t LLKHF_INJECTED = 0x10;
inline constexpr std::uint32_t LLKHF_ALTDOWN = 0x20;
inline constexpr std::uint32_t LLKHF_UP = 0x80;
inline constexpr std::uint32_t LLMHF_INJECTED = 0x01;

struct KBDLLHOOKSTRUCT {
  std::uint32_t vkCode;
  std::uint32_t scanCode;
  std::uint32_t flags;
  std::uint32_t time;
  std::uintptr_t dwExtraInfo;
};

struct POINT {
  std::int32_t x;
  std::int32_t y;
};

struct MSLLHOOKSTRUCT {
  POINT pt;
  std::uint32_t mouseData;
  std::uint32_t flags;
  std::uint32_t time;
  std::uintptr_t dwExtraInfo;
};

struct RECT {
  std::int32_t left;
  std::int32_t top;
  std::int32_t right;
  std::int32_t bottom;
};

struct GUITHREADINFO {
  std::uint32_t cbSize;
  std::uint32_t flags;
  Hwnd hwndActive;
  Hwnd hwndFocus;
  Hwnd hwndCapture;
  Hwnd hwndMenuOwner;
  Hwnd hwndMoveSize;
  Hwnd hwndCaret;
  RECT rcCaret;
};

// Virtual keys the program names.
inline constexpr std::uint16_t VK_BACK = 0x08;
inline constexpr std::uint16_t VK_TAB = 0x09;
inline constexpr std::uint16_t VK_RETURN = 0x0D;
inline constexpr std::uint16_t VK_SHIFT = 0x10;
inline constexpr std::uint16_t VK_CONTROL = 0x11;
inline constexpr std::uint16_t VK_MENU = 0x12;
inline constexpr std::uint16_t VK_ESCAPE = 0x1B;
inline constexpr std::uint16_t VK_SPACE = 0x20;
inline constexpr std::uint16_t VK_LWIN = 0x5B;
inline constexpr std::uint16_t VK_RWIN = 0x5C;
inline constexpr std::uint16_t VK_LSHIFT = 0xA0;
inline constexpr std::uint16_t VK_RSHIFT = 0xA1;
inline constexpr std::uint16_t VK_LCONTROL = 0xA2;
inline constexpr std::uint16_t VK_RCONTROL = 0xA3;
inline constexpr std::uint16_t VK_LMENU = 0xA4;
inline constexpr std::uint16_t VK_RMENU = 0xA5;
inline constexpr std::uint16_t VK_PACKET = 0xE7;

// Clipboard formats.
inline constexpr std::uint32_t CF_TEXT = 1;
inline constexpr std::uint32_t CF_BITMAP = 2;
inline constexpr std::uint32_t CF_METAFILEPICT = 3;
inline constexpr std::uint32_t CF_SYLK = 4;
inline constexpr std::uint32_t CF_DIF = 5;
inline constexpr std::uint32_t CF_TIFF = 6;
inline constexpr std::uint32_t CF_OEMTEXT = 7;
inline constexpr std::uint32_t CF_DIB = 8;
inline constexpr std::uint32_t CF_PALETTE = 9;
inline constexpr std::uint32_t CF_PENDATA = 10;
inline constexpr std::uint32_t CF_RIFF = 11;
inline constexpr std::uint32_t CF_WAVE = 12;
inline constexpr std::uint32_t CF_UNICODETEXT = 13;
inline constexpr std::uint32_t CF_ENHMETAFILE = 14;
inline constexpr std::uint32_t CF_HDROP = 15;
inline constexpr std::uint32_t CF_LOCALE = 16;
inline constexpr std::uint32_t CF_DIBV5 = 17;
inline constexpr std::uint32_t CF_OWNERDISPLAY = 128;
inline constexpr std::uint32_t CF_DSPTEXT = 129;
inline constexpr std::uint32_t CF_DSPBITMAP = 130;
inline constexpr std::uint32_t CF_DSPMETAFILEPICT = 131;
inline constexpr std::uint32_t CF_DSPENHMETAFILE = 142;
inline constexpr std::uint32_t CF_PRIVATEFIRST = 0x0200;
inline constexpr std::uint32_t CF_PRIVATELAST = 0x02FF;
inline constexpr std::uint32_t CF_GDIOBJFIRST = 0x0300;
inline constexpr std::uint32_t CF_GDIOBJLAST = 0x03FF;
inline constexpr std::uint32_t CF_REGISTERED_FIRST = 0xC000;
inline constexpr std::uint32_t GMEM_MOVEABLE = 2;

}  // namespace quorvel::platform
