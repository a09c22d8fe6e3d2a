#include "core/path_key.h"

#include "core/text/utf8_text.h"

namespace quorvel::path_key {

std::string form(const std::filesystem::path& path, platform::PathRules rules) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  if (ec) full = path;
  std::string text = full.lexically_normal().string();
  if (rules == platform::PathRules::Windows) text = text::lower_utf8(text);
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

bool within(std::string_view key, std::string_view folder) {
  if (key.size() < folder.size() || key.substr(0, folder.size()) != folder) return false;
  return key.size() == folder.size() || key[folder.size()] == '/';
}

}  // namespace quorvel::path_key
