#include "files/tonwerk/ocr_schiefe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quorvel::tonwerk::ocr {
namespace {

// Text lines 12 pixels high every 40, level once the page is turned
// counter-clockwise by `grad`.
Karte zeilen(int b, int h, double grad) {
  Karte k{b, h, std::vector<float>(static_cast<std::size_t>(b) * h, 0.0F)};
  const double w = grad * std::numbers::pi / 180.0, c = std::cos(w), s = std::sin(w);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < b; ++x) {
      const double xr = x + 0.5 - b / 2.0, yr = y + 0.5 - h / 2.0;
      const double xo = xr * c + yr * s, yo = -xr * s + yr * c;
      const double m = std::fmod(yo + 10000.0, 40.0);
      if (m < 12.0 && std::fabs(xo) < b * 0.35 && std::fabs(yo) < h * 0.35)
        k.werte[static_cast<std::size_t>(y) * b + x] = 0.9F;
    }
  return k;
}

TEST(OcrSchiefe, TiltedLinesAreFoundInBothDirections) {
  struct Fall {
    double neigung, erwartet;
  };
  for (const Fall f : {Fall{4.0, 4.0}, Fall{-4.0, -4.0}, Fall{0.0, 0.0}, Fall{2.5, 2.5}})
    EXPECT_DOUBLE_EQ(schiefe_schaetzen(zeilen(960, 640, f.neigung)), f.erwartet) << f.neigung;
}

TEST(OcrSchiefe, NothingAboveTheThresholdAndTheRange) {
  Karte k{100, 100, std::vector<float>(10000, 0.3F)};  // equal to the threshold: background
  EXPECT_EQ(schiefe_schaetzen(k), 0.0);
  const double weit = schiefe_schaetzen(zeilen(960, 640, 25.0));
  EXPECT_GE(weit, -10.0);
  EXPECT_LE(weit, 10.0);
  EXPECT_EQ(std::fmod(weit * 2, 1.0), 0.0);
}

TEST(OcrSchiefe, TiesRotationAndScore) {
  // A full mask scores the same at every angle near 0 up to the corners;
  // a symmetric one ties and keeps the earlier angle, which then must
  // beat the unrotated score by 3 % to be reported: it does not.
  Karte voll{64, 64, std::vector<float>(64 * 64, 0.9F)};
  EXPECT_EQ(schiefe_schaetzen(voll), 0.0);
  // Rotation keeps the frame and blanks the corners.
  Grau q{20, 20, std::vector<std::uint8_t>(400, 255)};
  const auto r = grau_gedreht(q, 45.0);
  EXPECT_EQ(r.px[0], 0);
  EXPECT_EQ(r.px[10 * 20 + 10], 255);
  EXPECT_EQ(grau_gedreht(q, 0.0).px, q.px);
  EXPECT_DOUBLE_EQ(profil_wert(q), 20.0 * (20 * 255.0) * (20 * 255.0));
}

}  // namespace
}  // namespace quorvel::tonwerk::ocr
