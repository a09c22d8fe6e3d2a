#pragma once

#include <cstdint>
#include <string>
#include <utility>

// Every platform call answers with its value and the Windows error code it
// would have left behind, instead of thread-local error state.
namespace quorvel::platform {

// The Windows error numbers the program relies on.
inline constexpr std::uint32_t ERROR_SUCCESS = 0;
inline constexpr std::uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr std::uint32_t ERROR_PATH_NOT_FOUND = 3;
inline constexpr std::uint32_t ERROR_ACCESS_DENIED = 5;
inline constexpr std::uint32_t ERROR_INVALID_HANDLE = 6;
inline constexpr std::uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr std::uint32_t ERROR_INVALID_DATA = 13;
inline constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr std::uint32_t ERROR_CALL_NOT_IMPLEMENTED = 120;
inline constexpr std::uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr std::uint32_t ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr std::uint32_t ERROR_CLIPBOARD_NOT_OPEN = 1418;
inline constexpr std::uint32_t ERROR_TIMEOUT = 1460;

template <class T>
struct Result {
  T value{};
  std::uint32_t last_error = ERROR_SUCCESS;
  // What went wrong, for logs and error dialogs; empty on success.
  std::string error_text;

  bool ok() const { return last_error == ERROR_SUCCESS; }

  static Result success(T v) { return Result{std::move(v), ERROR_SUCCESS, {}}; }
  static Result failure(std::uint32_t code, std::string text) {
    return Result{T{}, code, std::move(text)};
  }
};

}  // namespace quorvel::platform
