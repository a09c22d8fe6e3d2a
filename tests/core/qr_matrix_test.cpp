#include "core/qr_matrix.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel::core::qr {
namespace {

bool rand_hell(const std::vector<std::vector<int>>& m) {
  const int n = static_cast<int>(m.size());
  for (int i = 0; i < n; ++i) {
    for (int r = 0; r < RAND; ++r) {
      if (m[r][i] || m[n - 1 - r][i] || m[i][r] || m[i][n - 1 - r]) return false;
    }
  }
  return true;
}

TEST(QrMatrix, SideFollowsTheLevelAndTheBorderStaysLight) {
  struct Fall {
    std::string text;
    Stufe stufe;
    std::size_t seite;
  };
  // 15 bytes fit version 1 only at level L (17 bytes; M holds 14), so the
  // level must reach the generator unchanged.
  const Fall faelle[] = {{"abc", Stufe::L, 25},
                         {"abc", Stufe::M, 25},
                         {"abcdefghijklmno", Stufe::L, 25},
                         {"abcdefghijklmno", Stufe::M, 29}};
  for (const Fall& f : faelle) {
    const auto m = matrix(f.text, f.stufe);
    ASSERT_EQ(m.size(), f.seite) << f.text;
    for (const auto& zeile : m) ASSERT_EQ(zeile.size(), f.seite);
    EXPECT_TRUE(rand_hell(m)) << f.text;
    // The finder pattern's dark corner sits just inside the quiet zone.
    EXPECT_EQ(m[RAND][RAND], 1);
  }
}

TEST(QrMatrix, TooLongForTheLargestVersionIsEmpty) {
  EXPECT_TRUE(matrix(std::string(3000, 'x'), Stufe::L).empty());
  EXPECT_FALSE(matrix(std::string(2900, 'x'), Stufe::L).empty()) << "version 40 at L holds 2953 bytes";
}

}  // namespace
}  // namespace quorvel::core::qr
