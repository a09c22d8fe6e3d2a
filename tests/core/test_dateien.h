#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Whole-file reads and writes for the tests of the file-keeping modules.
namespace quorvel::testing {

inline std::string datei_lesen(const std::filesystem::path& pfad) {
  std::ifstream in(pfad, std::ios::binary);
  std::stringstream inhalt;
  inhalt << in.rdbuf();
  return inhalt.str();
}

// Writes `text` as the whole file, creating its folder.
inline void datei_schreiben(const std::filesystem::path& pfad, const std::string& text) {
  std::filesystem::create_directories(pfad.parent_path());
  std::ofstream(pfad, std::ios::binary) << text;
}

}  // namespace quorvel::testing
