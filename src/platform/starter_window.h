#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.h"

// The native start window in front of the core: PostMessage to the window
// whose handle the starter passed, and the named manual-reset hand-over event.
//
// Here the "handle" is the path of the starter's Unix datagram socket; a
// posted message is one datagram "<message> <wparam> <lparam>". The named
// event is a file beside that socket, set when the starter creates it.
namespace quorvel::platform {

// Sends without waiting; ERROR_INVALID_WINDOW_HANDLE when the window is gone.
Result<bool> PostMessageW(const std::string& hwnd, std::uint32_t message, std::uint64_t wparam,
                          std::int64_t lparam);

// Whether the window still exists.
bool IsWindow(const std::string& hwnd);

// The named event `name` of the starter window `hwnd`, not set; its path.
Result<std::filesystem::path> CreateEventW(const std::string& hwnd, std::string_view name);

// Whether the event at `event` is set (the starter made the file).
bool event_is_set(const std::filesystem::path& event);

}  // namespace quorvel::platform
