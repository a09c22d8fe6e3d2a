#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

// Environment lookups with Windows' rule that variable names are matched
// without regard to letter case (WINDIR, windir and WinDir are one).
namespace quorvel::platform {

std::optional<std::string> environment_variable_any_case(std::string_view name);

// This process's environment as GetEnvironmentStrings gives it, for a child
// that gets it with some entries added; entries without a name are left out.
std::map<std::string, std::string> current_environment();

}  // namespace quorvel::platform
