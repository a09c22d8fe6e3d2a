#include "platform/shell_identity.h"

#include <mutex>

namespace quorvel::platform {
namespace {

std::mutex& identity_mutex() {
  static std::mutex m;
  return m;
}

std::string& identity() {
  static std::string id;
  return id;
}

}  // namespace

Result<bool> SetCurrentProcessExplicitAppUserModelID(std::string_view app_id) {
  if (app_id.empty()) return Result<bool>::failure(ERROR_INVALID_PARAMETER, "empty identity");
  std::lock_guard lock(identity_mutex());
  identity() = std::string(app_id);
  return Result<bool>::success(true);
}

std::string current_app_user_model_id() {
  std::lock_guard lock(identity_mutex());
  return identity();
}

}  // namespace quorvel::platform
