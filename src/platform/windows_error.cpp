#include "platform/windows_error.h"

#include <string>

#include "platform/result.h"

namespace quorvel::platform {
namespace {

class WindowsCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "windows"; }

  std::string message(int code) const override {
    switch (static_cast<std::uint32_t>(code)) {
      case ERROR_SUCCESS: return "The operation completed successfully.";
      case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
      case ERROR_PATH_NOT_FOUND: return "The system cannot find the path specified.";
      case ERROR_ACCESS_DENIED: return "Access is denied.";
      case ERROR_INVALID_DATA: return "The data is invalid.";
      case ERROR_INVALID_PARAMETER: return "The parameter is incorrect.";
      case ERROR_TIMEOUT: return "This operation returned because the timeout period expired.";
      default: return "Windows error " + std::to_string(code);
    }
  }
};

}  // namespace

const std::error_category& windows_category() {
  static const WindowsCategory category;
  return category;
}

}  // namespace quorvel::platform
