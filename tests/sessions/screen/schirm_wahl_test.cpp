#include <gtest/gtest.h>

#include <limits>

#include "sessions/screen/bildschirm_vorschau/schirm_wahl.h"

namespace quorvel::bildschirm_vorschau {
namespace {

const std::string D1 = "\\\\.\\DISPLAY1";
const std::string D2 = "\\\\.\\DISPLAY2";

std::vector<Bildschirm> liste() {
  return {{1, D1, 0, 0, 1920, 1080, false}, {2, D2, 1920, 0, 1920, 1080, true}, {3, "X", 0, 0, 1, 1, false}};
}

TEST(WaehleBildschirm, Table) {
  struct Fall {
    const char* was;
    SchirmWahl wahl;
    std::optional<std::string> name;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Fall faelle[] = {
      {"none", std::monostate{}, D2},
      {"empty text", std::string(), D2},
      {"0", 0LL, D2},
      {"0.0", 0.0, D2},
      {"false", false, D2},
      {"true", true, std::nullopt},
      {"2.0", 2.0, D2},
      {"2.5", 2.5, std::nullopt},
      {"' 2 '", std::string(" 2 "), D2},
      {"'0'", std::string("0"), std::nullopt},
      {"7", 7LL, std::nullopt},
      {"-1", -1LL, std::nullopt},
      {"lower case", std::string("  \\\\.\\display2 "), D2},
      {"unknown", std::string("\\\\.\\DISPLAY9"), std::nullopt},
      {"record", Bildschirm{9, D1, 5, 5, 5, 5, false}, D1},
      {"NaN", nan, std::nullopt},
      {"infinity", std::numeric_limits<double>::infinity(), std::nullopt},
  };
  for (const auto& fall : faelle) {
    const auto antwort = waehle_bildschirm(liste(), fall.wahl);
    ASSERT_EQ(antwort.has_value(), fall.name.has_value()) << fall.was;
    if (antwort) {
      EXPECT_EQ(antwort->name, *fall.name) << fall.was;
    }
  }
}

TEST(WaehleBildschirm, EmptyListAndNoPrimary) {
  EXPECT_FALSE(waehle_bildschirm({}, std::string()));
  EXPECT_FALSE(waehle_bildschirm({}, 1LL));
  auto ohne = liste();
  ohne[1].haupt = false;
  EXPECT_EQ(waehle_bildschirm(ohne, std::monostate{})->name, D1);
}

}  // namespace
}  // namespace quorvel::bildschirm_vorschau
