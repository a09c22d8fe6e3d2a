#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32_types.h"

// The frame's own copies of the five window-system records it hands over,
// field for field in Win32's order and with Win32's 64-bit layout, and its
// two callback types. The frame declares them itself rather than share
// declarations that other parts of the process might change.
namespace quorvel::zielrahmen {

using platform::Handle;
using platform::Hwnd;
using platform::RECT;

struct WNDCLASS {
  std::uint32_t style = 0;
  // A bare address: DefWindowProcW itself for the persistent frame, the
  // flash thread's own procedure for a flash.
  std::uintptr_t lpfnWndProc = 0;
  std::int32_t cbClsExtra = 0;
  std::int32_t cbWndExtra = 0;
  Handle hInstance = 0;
  Handle hIcon = 0;
  Handle hCursor = 0;
  Handle hbrBackground = 0;
  const char16_t* lpszMenuName = nullptr;
  const char16_t* lpszClassName = nullptr;
};

struct PAINTSTRUCT {
  Handle hdc = 0;
  std::int32_t fErase = 0;
  RECT rcPaint{0, 0, 0, 0};
  std::int32_t fRestore = 0;
  std::int32_t fIncUpdate = 0;
  std::uint8_t rgbReserved[32] = {};
};

struct BLENDFUNCTION {
  std::uint8_t BlendOp = 0;
  std::uint8_t BlendFlags = 0;
  std::uint8_t SourceConstantAlpha = 0;
  std::uint8_t AlphaFormat = 0;
};

struct BITMAPINFOHEADER {
  std::uint32_t biSize = 0;
  std::int32_t biWidth = 0;
  std::int32_t biHeight = 0;
  std::uint16_t biPlanes = 0;
  std::uint16_t biBitCount = 0;
  std::uint32_t biCompression = 0;
  std::uint32_t biSizeImage = 0;
  std::int32_t biXPelsPerMeter = 0;
  std::int32_t biYPelsPerMeter = 0;
  std::uint32_t biClrUsed = 0;
  std::uint32_t biClrImportant = 0;
};

struct MONITORINFO {
  std::uint32_t cbSize = 0;
  RECT rcMonitor{0, 0, 0, 0};
  RECT rcWork{0, 0, 0, 0};
  std::uint32_t dwFlags = 0;
};

// Win32 x64 has one calling convention, so the stdcall of the 32-bit
// declarations has no spelling here.
using WNDPROC = std::int64_t (*)(Hwnd, std::uint32_t, std::uint64_t, std::int64_t);
using WINEVENTPROC = void (*)(Handle, std::uint32_t, Hwnd, std::int32_t, std::int32_t, std::uint32_t, std::uint32_t);

// The sizes and offsets Win32 x64 gives these records; a record that drifts
// would hand the window system garbage.
static_assert(sizeof(WNDCLASS) == 72 && offsetof(WNDCLASS, hInstance) == 24 && offsetof(WNDCLASS, lpszClassName) == 64);
static_assert(sizeof(PAINTSTRUCT) == 72 && offsetof(PAINTSTRUCT, rcPaint) == 12 &&
              offsetof(PAINTSTRUCT, rgbReserved) == 36);
static_assert(sizeof(BLENDFUNCTION) == 4 && offsetof(BLENDFUNCTION, AlphaFormat) == 3);
static_assert(sizeof(BITMAPINFOHEADER) == 40 && offsetof(BITMAPINFOHEADER, biCompression) == 16);
static_assert(sizeof(MONITORINFO) == 40 && offsetof(MONITORINFO, rcWork) == 20 && offsetof(MONITORINFO, dwFlags) == 36);

}  // namespace quorvel::zielrahmen
