#include <gtest/gtest.h>

#include <algorithm>

#include "platform/laufwerke.h"

namespace quorvel::platform::laufwerke {
namespace {

TEST(Laufwerke, DieWurzelDiesesSystemsIstEinFestesLaufwerk) {
  const auto alle = auflisten();
  const auto wurzel = std::find_if(alle.begin(), alle.end(), [](const Laufwerk& l) { return l.wurzel == "/"; });
  ASSERT_NE(wurzel, alle.end());
  EXPECT_EQ(wurzel->typ, DRIVE_FIXED);
  EXPECT_EQ(typ("/"), DRIVE_FIXED);
  EXPECT_EQ(typ("/gibt/es/nicht"), DRIVE_NO_ROOT_DIR);
  // Never a pseudo file system of the kernel.
  EXPECT_TRUE(std::none_of(alle.begin(), alle.end(), [](const Laufwerk& l) { return l.wurzel == "/proc"; }));
  EXPECT_TRUE(bezeichnung("/"));
}

TEST(Laufwerke, SimulierteBuchstabenUndIhreNamen) {
  simulieren(std::vector<SimLaufwerk>{{'C', DRIVE_FIXED, "System", false}, {'D', DRIVE_REMOVABLE, std::nullopt, false}});
  const auto alle = auflisten();
  ASSERT_EQ(alle.size(), 2u);
  EXPECT_EQ(alle[1].text, "D:");
  EXPECT_EQ(alle[1].wurzel, "D:\\");
  EXPECT_EQ(bezeichnung("C:\\"), "System");
  EXPECT_FALSE(bezeichnung("D:\\"));
  EXPECT_FALSE(bezeichnung("Z:\\"));
  EXPECT_EQ(sim_abfragen("C:"), 1);
  simulieren(std::nullopt);
}

}  // namespace
}  // namespace quorvel::platform::laufwerke
