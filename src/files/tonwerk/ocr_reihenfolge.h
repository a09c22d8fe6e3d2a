#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::tonwerk::ocr {

// left, top, right, bottom in page pixels.
using Box = std::array<int, 4>;

struct Zeile {
  Box box{};
  std::string text;
  double konfidenz = 0.0;
  bool operator==(const Zeile&) const = default;
};

// The gaps of intervals at least `mindest` wide, in ascending position.
std::vector<std::pair<int, int>> luecken(std::vector<std::pair<int, int>> intervalle, double mindest);

// Box indices in reading order by a recursive XY cut: column gaps of at
// least 1.5 median heights first, then the topmost row gap.
std::vector<int> lese_reihenfolge(const std::vector<Box>& kaesten);

// Consecutive lines on the same text line, each starting at or right of
// the one before, as groups.
std::vector<std::vector<Zeile>> zeilen_zusammenfuehren(const std::vector<Zeile>& zeilen);

}  // namespace quorvel::tonwerk::ocr
