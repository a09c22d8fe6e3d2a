#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

// Like MessageBoxW without an owner window. Where a display exists the
// toolkit registers a real modal box; without one (and in test and
// measurement runs) the call writes what the box would show to stderr and
// answers as if OK had been pressed, so a last-resort message still reaches
// whoever started the program.
namespace quorvel::platform {

inline constexpr std::uint32_t MB_OK = 0x00;
inline constexpr std::uint32_t MB_OKCANCEL = 0x01;
inline constexpr std::uint32_t MB_YESNO = 0x04;
inline constexpr std::uint32_t MB_ICONERROR = 0x10;
inline constexpr std::uint32_t MB_ICONQUESTION = 0x20;
inline constexpr std::uint32_t MB_ICONWARNING = 0x30;
inline constexpr std::uint32_t MB_ICONINFORMATION = 0x40;
inline constexpr std::uint32_t MB_SETFOREGROUND = 0x10000;
inline constexpr std::uint32_t MB_TOPMOST = 0x40000;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

struct MessageBoxShown {
  std::string text;
  std::string caption;
  std::uint32_t type = MB_OK;
};

// Blocks until the box is closed (here: returns at once).
Result<int> message_box(std::string_view text, std::string_view caption, std::uint32_t type);

// Called by a toolkit backend: the real box, answering the button pressed,
// or none when it cannot show one now (then stderr). Null: none.
using RealMessageBox = std::function<std::optional<int>(const MessageBoxShown&)>;
void register_real_message_box(RealMessageBox box);

// Test seam: while set, boxes go to `sink` instead of stderr.
void set_message_box_sink(std::function<void(const MessageBoxShown&)> sink);

}  // namespace quorvel::platform
