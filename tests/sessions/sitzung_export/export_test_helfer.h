#pragma once

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/zufall.h"

// A folder of the test's own and the start every example of the exports uses.
namespace quorvel::sitzung_export::testing {

inline std::tm beginn(int jahr = 2026, int monat = 10, int tag = 10, int stunde = 9, int minute = 30) {
  std::tm t{};
  t.tm_year = jahr - 1900;
  t.tm_mon = monat - 1;
  t.tm_mday = tag;
  t.tm_hour = stunde;
  t.tm_min = minute;
  return t;
}

struct Ordner {
  std::filesystem::path pfad = std::filesystem::temp_directory_path() /
                               ("quorvel-export-" + std::to_string(::getpid()) + "-" + zufall::hex(6));
  Ordner() { std::filesystem::create_directories(pfad); }
  ~Ordner() {
    std::error_code ec;
    std::filesystem::remove_all(pfad, ec);
  }
  // Every entry in the folder, hidden ones included.
  std::size_t eintraege() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(pfad), {}));
  }
};

inline std::string lies(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace quorvel::sitzung_export::testing
