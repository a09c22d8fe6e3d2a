#include "files/konverter/medien/farben.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace quorvel::konverter::medien {
namespace {

TEST(Farben, KindsAndScalerIdentifiers) {
  EXPECT_EQ(hdr_art(16), "pq");
  EXPECT_EQ(hdr_art(18), "hlg");
  for (const int trc : {1, 2, 14, 0}) EXPECT_FALSE(hdr_art(trc)) << trc;
  EXPECT_FALSE(matrix_enum(0));
  EXPECT_FALSE(matrix_enum(2));
  EXPECT_EQ(matrix_enum(1), SWS_CS_ITU709);
  EXPECT_EQ(matrix_enum(9), SWS_CS_BT2020);
  EXPECT_FALSE(matrix_enum(10));  // BT.2020 constant luminance: the scaler has none
  EXPECT_FALSE(bereich_enum(0));
  EXPECT_FALSE(bereich_enum(3));
  EXPECT_EQ(bereich_enum(1), 0);  // limited
  EXPECT_EQ(bereich_enum(2), 1);  // full
  EXPECT_EQ(farben(nullptr), (Farben{2, 2, 2, 0}));
}

TEST(HdrTabelle, EndsKneeAndPqCeiling) {
  for (const char* art : {"pq", "hlg"}) {
    const auto t = hdr_tabelle(art);
    EXPECT_EQ(t[0], 0) << art;
    EXPECT_EQ(t[1], 0) << art;
    EXPECT_EQ(t[1023], 65535) << art;
    for (std::size_t i = 1; i < t.size(); ++i) ASSERT_LE(t[i - 1], t[i]) << art << i;
  }
  const auto pq = hdr_tabelle("pq");
  for (std::size_t i = 768; i < pq.size(); ++i) ASSERT_EQ(pq[i], 65535) << i;
  try {
    hdr_tabelle("sdr");
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "sdr");
  }
}

intern::FramePtr rgb48(int b, int h, std::uint16_t wert) {
  auto f = intern::neuer_frame();
  f->format = AV_PIX_FMT_RGB48LE;
  f->width = b;
  f->height = h;
  EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < 3 * b; ++i) std::memcpy(f->data[0] + y * f->linesize[0] + 2 * i, &wert, 2);
  f->pts = 5;
  return f;
}

TEST(HdrNachSdr, EightBitBt709LimitedAtTheAskedSize) {
  // Sample 65535 reads the last entry (white), 63 the first (black).
  struct Fall {
    std::uint16_t wert;
    int y;
  };
  for (const auto& [wert, y] : {Fall{65535, 235}, Fall{63, 16}}) {
    auto quelle = rgb48(64, 36, wert);
    auto f = hdr_nach_sdr(quelle.get(), 32, 18, "pq", std::nullopt);
    ASSERT_EQ(f->format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(f->width, 32);
    EXPECT_EQ(f->height, 18);
    EXPECT_EQ(f->pts, AV_NOPTS_VALUE);
    EXPECT_EQ(f->colorspace, AVCOL_SPC_BT709);
    EXPECT_EQ(f->color_range, AVCOL_RANGE_MPEG);
    EXPECT_NEAR(f->data[0][5 * f->linesize[0] + 7], y, 1) << wert;
    EXPECT_NEAR(f->data[1][3 * f->linesize[1] + 3], 128, 1) << wert;
  }
}

}  // namespace
}  // namespace quorvel::konverter::medien
