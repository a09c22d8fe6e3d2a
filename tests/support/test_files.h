#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Whole-file reads and writes for the tests of the modules that keep files.
namespace quorvel::testing {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// How often `stueck` stands in `text`, overlapping ones counted.
inline std::size_t vorkommen(const std::string& text, const std::string& stueck) {
  std::size_t n = 0;
  for (auto pos = text.find(stueck); pos != std::string::npos; pos = text.find(stueck, pos + 1)) ++n;
  return n;
}

// Writes `bytes` as the whole file, creating its folder.
inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace quorvel::testing
