#include "platform/windows_env.h"

#include <strings.h>

#include <cstring>

extern char** environ;

namespace quorvel::platform {

std::optional<std::string> environment_variable_any_case(std::string_view name) {
  for (char** entry = environ; entry && *entry; ++entry) {
    const char* equals = std::strchr(*entry, '=');
    if (!equals || static_cast<std::size_t>(equals - *entry) != name.size()) continue;
    if (::strncasecmp(*entry, name.data(), name.size()) == 0) return std::string(equals + 1);
  }
  return std::nullopt;
}

std::map<std::string, std::string> current_environment() {
  std::map<std::string, std::string> env;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    const auto equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0) continue;
    env.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  return env;
}

}  // namespace quorvel::platform
