#pragma once

#include <optional>
#include <string>
#include <string_view>

// Environment lookups with Windows' rule that variable names are matched
// without regard to letter case (WINDIR, windir and WinDir are one).
namespace quorvel::platform {

std::optional<std::string> environment_variable_any_case(std::string_view name);

}  // namespace quorvel::platform
