#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

// The taskbar identity of the process (shell32
// SetCurrentProcessExplicitAppUserModelID). This system's desktops group
// windows by the program's desktop entry; the identity is only recorded.
namespace quorvel::platform {

Result<bool> SetCurrentProcessExplicitAppUserModelID(std::string_view app_id);

// The identity set last; empty when none was set.
std::string current_app_user_model_id();

}  // namespace quorvel::platform
