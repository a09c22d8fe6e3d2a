#include "sessions/steuerung/bildwahl.h"

#include <gtest/gtest.h>

namespace quorvel::ui_qml::sitzung_steuerung {
namespace {

TEST(SitzungBildwahl, RememberedPlaceReadsOnlyFourWholeNumbers) {
  EXPECT_EQ(lage_lesen("0,0,1920,1080"), (Lage{0, 0, 1920, 1080}));
  EXPECT_EQ(lage_lesen(" -1920 , +0,1920,1080"), (Lage{-1920, 0, 1920, 1080}));
  for (const char* kaputt : {"", "0,0,1920", "0,0,1920,1080,1", "0,0,,1080", "a,0,1,1", "0.5,0,1,1"})
    EXPECT_FALSE(lage_lesen(kaputt)) << kaputt;
  EXPECT_EQ(lage_text({1, "A", true, -1920, 0, 1920, 1080}), "-1920,0,1920,1080");
}

TEST(SitzungBildwahl, ScreenIsFoundAgainByNameThenPlaceAndSizeThenPlaceThenSize) {
  const std::vector<BildEintrag> liste{{1, "DP-1", true, 0, 0, 2560, 1440},
                                       {2, "HDMI-1", false, 2560, 0, 1920, 1080},
                                       {3, "HDMI-2", false, 4480, 0, 1920, 1080}};
  struct Fall {
    const char* name;
    std::optional<Lage> lage;
    const char* soll;
  };
  const Fall faelle[] = {
      {"HDMI-2", Lage{0, 0, 2560, 1440}, "HDMI-2"},     // the exact name wins
      {"weg", Lage{2560, 0, 1920, 1080}, "HDMI-1"},     // place and size
      {"weg", Lage{4480, 0, 1280, 720}, "HDMI-2"},      // place
      {"weg", Lage{9, 9, 2560, 1440}, "DP-1"},          // size
      {"weg", Lage{9, 9, 1920, 1080}, "DP-1"},          // two of that size: the main screen
      {"weg", std::nullopt, "DP-1"},
      {"hdmi-1", std::nullopt, "DP-1"},                 // names compare exactly
  };
  for (const auto& f : faelle) {
    const auto e = bild_wahl(f.name, f.lage, liste);
    ASSERT_TRUE(e) << f.name;
    EXPECT_EQ(e->name, f.soll) << f.name;
  }
  EXPECT_FALSE(bild_wahl("", std::nullopt, liste));
  EXPECT_FALSE(bild_wahl("DP-1", std::nullopt, {}));
  const std::vector<BildEintrag> ohne_haupt{{1, "A", false, 0, 0, 1, 1}, {2, "B", false, 1, 0, 1, 1}};
  EXPECT_EQ(bild_wahl("weg", std::nullopt, ohne_haupt)->name, "A");
}

}  // namespace
}  // namespace quorvel::ui_qml::sitzung_steuerung
