#include "dictation/guards/streaming/rueckfall.h"

#include "band.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorvel::streaming {
namespace {

std::optional<std::size_t> search(const std::vector<double>& rms, double pegel,
                                  std::span<const double> vorlauf = {}, double vorlauf_pegel = 0.0) {
  const auto ende = _pausenlauf(rms, pegel, NEED_FRAMES, 0);
  return _mit_rueckfall(rms, ende, pegel, NEED_FRAMES, 0, vorlauf, vorlauf_pegel);
}

TEST(Rueckfall, OlderPauseOnlyWhereTheWatchdogAllows) {
  const auto proven = band({{30, 1.0}, {20, 0.05}, {30, 1.0}, {20, 0.0}, {10, 1.0}});
  EXPECT_EQ(_pausenlauf(proven, 0.4, NEED_FRAMES, 0), 92u);
  EXPECT_EQ(search(proven, 0.4), 42u);
  const auto knock = band({{30, 0.2}, {5, 1.0}, {20, 0.05}, {30, 0.2}, {20, 0.0}});
  EXPECT_EQ(search(knock, 0.4), 97u);
  const std::vector<double> memory(13, 0.6);
  EXPECT_EQ(search(knock, 0.4, memory, 0.6), 47u);
  EXPECT_EQ(search(knock, 0.4, memory, 0.3), 97u);
  const std::vector<double> cut_short(knock.begin(), knock.begin() + 60);
  EXPECT_FALSE(search(cut_short, 0.4));
  const auto long_noise = band({{30, 0.2}, {13, 1.0}, {20, 0.05}, {30, 0.2}});
  EXPECT_EQ(search(long_noise, 0.4), 55u);
}

TEST(Rueckfall, NothingToCompare) {
  const auto b = band({{30, 1.0}, {20, 0.05}, {30, 1.0}});
  EXPECT_EQ(_mit_rueckfall(b, 77, 1.0, NEED_FRAMES, 0), 77u);  // pegel is the loudest frame
  EXPECT_EQ(_mit_rueckfall(b, 40, 0.4, NEED_FRAMES, 40), 40u);  // at min_frame already
}

TEST(Rueckfall, Watchdog) {
  EXPECT_TRUE(_rueckfall_erlaubt(band({{20, 0.0}}), 15, NEED_FRAMES));
  auto with_nan = band({{20, 0.01}});
  with_nan[10] = std::nan("");
  EXPECT_FALSE(_rueckfall_erlaubt(with_nan, 15, NEED_FRAMES));
  // Beyond the first 833 frames the rest counts only without a memory.
  auto late = band({{13, 0.01}, {900, 0.05}, {13, 0.5}});
  const std::vector<double> memory{0.001};
  EXPECT_TRUE(_rueckfall_erlaubt(late, 12, NEED_FRAMES));
  EXPECT_FALSE(_rueckfall_erlaubt(late, 12, NEED_FRAMES, memory, 0.0));
  // Broken frames of infinite level back nothing.
  auto broken = band({{13, 0.01}, {20, 0.02}});
  for (std::size_t i = 13; i < 33; ++i) broken[i] = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(_rueckfall_erlaubt(broken, 12, NEED_FRAMES));
}

TEST(Rueckfall, GateLevelOfAPiece) {
  EXPECT_EQ(_torpegel(std::vector<double>{}), 0.0);
  EXPECT_DOUBLE_EQ(_torpegel(band({{10, 0.1}, {5, 0.2}})), 0.1);
  EXPECT_DOUBLE_EQ(_torpegel(band({{300, 0.1}, {20, 1.0}, {400, 0.001}})), 0.1);
  EXPECT_DOUBLE_EQ(_torpegel(band({{300, 0.2}, {50, 1.0}, {400, 0.001}})), 0.2);
  EXPECT_DOUBLE_EQ(_torpegel(band({{100, 0.2}, {120, 1.0}, {600, 0.001}})), 1.0);
  EXPECT_DOUBLE_EQ(_torpegel(band({{120, 0.2}, {100, 1.0}, {600, 0.001}})), 0.2);
  EXPECT_EQ(BELEG_REST_FRAMES, 833u);
  EXPECT_EQ(TOR_FRAMES, 33u);
}

}  // namespace
}  // namespace quorvel::streaming
