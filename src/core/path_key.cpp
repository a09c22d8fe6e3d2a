#include "core/path_key.h"

#include "core/text/utf8_text.h"

namespace quorvel::path_key {

std::string form(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  if (ec) full = path;
  std::string text = text::lower_utf8(full.lexically_normal().string());
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

bool within(std::string_view key, std::string_view folder) {
  if (key.size() < folder.size() || key.substr(0, folder.size()) != folder) return false;
  return key.size() == folder.size() || key[folder.size()] == '/';
}

}  // namespace quorvel::path_key
