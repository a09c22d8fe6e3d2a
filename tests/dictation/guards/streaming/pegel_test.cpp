#include "dictation/guards/streaming/pegel.h"

#include "band.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorvel::streaming {
namespace {

TEST(Pegel, EmptySeriesGivesNeutralAnswers) {
  const std::vector<double> none;
  EXPECT_EQ(_sprechpegel(none), 0.0);
  EXPECT_TRUE(_fenstermaxima(none).empty());
  EXPECT_EQ(_auswahlschnitt(none), 0.0);
  EXPECT_FALSE(_ueberwiegend_null(none));
  EXPECT_EQ(_ruhemass(none), std::make_pair(0.0, false));
  EXPECT_FALSE(_ueberwiegend_still(none));
  EXPECT_EQ(_bezugspegel(none), 0.0);
  EXPECT_FALSE(_pausenlauf(none, 1.0, 13, 0));
  const std::vector<double> zeros(50, 0.0);
  EXPECT_EQ(_bezugspegel(zeros), 0.0);
  EXPECT_FALSE(_pausenlauf(zeros, _bezugspegel(zeros), 13, 0));
}

TEST(Pegel, PauseSearch) {
  const std::vector<double> b = band({{20, 1.0}, {21, 0.0}, {10, 1.0}});
  EXPECT_EQ(_pausenlauf(b, 1.0, 13, 0), 32u);
  EXPECT_EQ(_pausenlauf(b, 1.0, 13, 35), 35u);
  EXPECT_FALSE(_pausenlauf(b, 1.0, 13, 41));
  EXPECT_FALSE(_pausenlauf(b, 0.0, 13, 0));
  EXPECT_FALSE(_pausenlauf(b, std::nan(""), 13, 0));
  std::vector<double> with_nan = b;
  with_nan[22] = std::nan("");
  EXPECT_EQ(_pausenlauf(with_nan, 1.0, 13, 0), 35u);  // the NaN frame restarts the run
  EXPECT_FALSE(_pausenlauf(band({{13, 0.1}}), 1.0, 13, 0));  // exactly at the threshold
  EXPECT_EQ(_fenstermaxima(band({{1, 0.1}, {1, 0.2}})), std::vector<double>{0.2});
  EXPECT_EQ(_sprechpegel(std::vector<double>{0.3, 0.1, 0.2}), 0.3);
  EXPECT_DOUBLE_EQ(_bezugspegel(std::vector<double>{std::nan(""), 0.5, INFINITY}), 0.5);
}

TEST(Pegel, ReferenceWithCapAndFloor) {
  struct Case {
    const char* name;
    std::vector<double> rms;
    double sprech;
    std::pair<double, bool> ruhe;
    bool still;
    double bezug;
  };
  const Case cases[] = {
      {"cough", band({{450, 0.004}, {85, 0.1}, {5, 1.0}, {450, 0.004}}), 0.1, {0.004, true}, true, 0.2},
      {"little speech", band({{485, 0.004}, {30, 0.1}, {485, 0.004}}), 0.004, {0.004, false}, true, 0.06},
      {"constant speech", band({{500, 0.1}}), 0.1, {0.1, false}, true, 0.1},
      {"mostly zero", band({{300, 0.0}, {10, 0.1}, {300, 0.0}}), 0.0, {0.0, true}, true, 0.1},
      {"zero hole", band({{16, 0.0}, {33, 0.1}, {951, 0.004}}), 0.004, {0.004, false}, true, 0.06},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(_sprechpegel(c.rms), c.sprech) << c.name;
    const auto ruhe = _ruhemass(c.rms);
    EXPECT_DOUBLE_EQ(ruhe.first, c.ruhe.first) << c.name;
    EXPECT_EQ(ruhe.second, c.ruhe.second) << c.name;
    EXPECT_EQ(_ueberwiegend_still(c.rms), c.still) << c.name;
    EXPECT_NEAR(_bezugspegel(c.rms), c.bezug, 1e-12) << c.name;
  }
}

TEST(Pegel, MajoritiesAndMeasuredQuietNeedEnoughWindows) {
  std::vector<double> forty = band({{40, 0.0}, {60, 0.5}});
  EXPECT_FALSE(_ueberwiegend_null(forty));
  forty[40] = 0.0;
  EXPECT_TRUE(_ueberwiegend_null(forty));
  // Two windows below the cut: the substitute is used.
  const std::vector<double> two = band({{14, 0.001}, {40, 1.0}});
  EXPECT_FALSE(_ruhemass(two).second);
  const std::vector<double> three = band({{15, 0.001}, {40, 1.0}});
  EXPECT_TRUE(_ruhemass(three).second);
  EXPECT_EQ(MENGE_MIN, 3u);
  EXPECT_EQ(NEED_FRAMES, 13u);
}

TEST(Pegel, PercentileInterpolatesLinearly) {
  EXPECT_DOUBLE_EQ(perzentil({1.0, 2.0, 3.0, 4.0}, 75), 3.25);
  EXPECT_DOUBLE_EQ(perzentil({1.0, 2.0}, 15), 1.15);
  EXPECT_DOUBLE_EQ(perzentil({5.0}, 75), 5.0);
}

}  // namespace
}  // namespace quorvel::streaming
