#include <gtest/gtest.h>

#include "dictation/nachbearbeitung_modell/dauer.h"
#include "dictation/nachbearbeitung_modell/einstufung.h"

namespace quorvel::nachbearbeitung_modell {
namespace {

TEST(Dauer, ExpectedSecondsOfEveryRungOnAReferenceMachine) {
  const std::optional<double> erwartet[] = {std::nullopt, 0.0089, 0.0247, 0.0968, 0.1936, 0.3357, 0.3357};
  for (const auto& sp : SPROSSEN) {
    const auto s = dauer_s(sp, BEZUGSWOERTER, 434.0);
    const auto& e = erwartet[sp.nummer - 1];
    ASSERT_EQ(s.has_value(), e.has_value()) << sp.nummer;
    if (e) {
      EXPECT_NEAR(*s, *e, 0.00005) << sp.nummer;
    }
  }
  EXPECT_DOUBLE_EQ(*dauer_s(SPROSSEN[4], 200, 50.0), 2.0 * *dauer_s(SPROSSEN[3], 200, 50.0));
}

TEST(Dauer, UnmeasuredMachineOrEmptyDictation) {
  EXPECT_FALSE(dauer_s(SPROSSEN[3]).has_value());
  EXPECT_FALSE(dauer_s(SPROSSEN[3], 200, -3.0).has_value());
  // No words still cost one token, never nothing.
  const double ein_token = (2.0 * 86e6 + 4.0 * 768 * 12) / (0.7 * 100e9) / 2.0;
  EXPECT_DOUBLE_EQ(*dauer_s(SPROSSEN[3], 0, 100.0), ein_token);
}

TEST(Einstufung, HighestChoice) {
  EXPECT_EQ(hoechste_wahl_nummer(nullptr), 1);
  Einstufung e{.sprosse = sprosse(3), .gruende = {}, .fehlt_fuer_hoeher = {}, .warnung = {},
               .gemm = 30.0, .gemessen = true, .wahl_bis = 4};
  EXPECT_EQ(hoechste_wahl_nummer(&e), 4);
  e.wahl_bis = 0;
  EXPECT_EQ(hoechste_wahl_nummer(&e), 3);
  e.wahl_bis = 2;
  EXPECT_EQ(hoechste_wahl_nummer(&e), 3);
  EXPECT_EQ(e.grund(), "");
}

}  // namespace
}  // namespace quorvel::nachbearbeitung_modell
