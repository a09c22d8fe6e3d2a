#include "models/perf_governor.h"

#include <gtest/gtest.h>

namespace quorvel::perf_governor {
namespace {

TEST(AufnahmeGestoert, OverflowsCountAtOnceStatusReportsOnlyAsARate) {
  struct Fall {
    long aussetzer;
    long overflows;
    double sekunden;
    std::optional<std::string> grund;
  };
  for (const auto& fall : {Fall{0, 2, 1.0, "perf.reason.mitlauf_overflow"}, Fall{0, 1, 1.0, std::nullopt},
                           Fall{7, 0, 100.0, "perf.reason.mitlauf_aussetzer"}, Fall{4, 0, 60.0, std::nullopt},
                           Fall{100, 0, 19.9, std::nullopt}, Fall{-5, 0, 60.0, std::nullopt},
                           Fall{9, 0, -3.0, std::nullopt}}) {
    EXPECT_EQ(aufnahme_gestoert(fall.aussetzer, fall.overflows, fall.sekunden), fall.grund)
        << fall.aussetzer << " in " << fall.sekunden << " s, " << fall.overflows << " overflows";
  }
}

}  // namespace
}  // namespace quorvel::perf_governor
