#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/result.h"

// Like MessageBoxW without an owner window. This system has no such box: the
// call writes what the box would show to stderr and answers as if OK had been
// pressed, so a last-resort message still reaches whoever started the program.
namespace quorvel::platform {

inline constexpr std::uint32_t MB_OK = 0x00;
inline constexpr std::uint32_t MB_ICONERROR = 0x10;
inline constexpr int IDOK = 1;

struct MessageBoxShown {
  std::string text;
  std::string caption;
  std::uint32_t type = MB_OK;
};

// Blocks until the box is closed (here: returns at once).
Result<int> message_box(std::string_view text, std::string_view caption, std::uint32_t type);

// Test seam: while set, boxes go to `sink` instead of stderr.
void set_message_box_sink(std::function<void(const MessageBoxShown&)> sink);

}  // namespace quorvel::platform
