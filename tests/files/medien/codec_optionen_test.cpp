#include "files/konverter/medien/codec_optionen.h"

extern "C" {
#include <libavutil/avutil.h>
}

#include <gtest/gtest.h>

namespace quorvel::konverter::medien {
namespace {

ziele::VideoPlan plan(const char* codec, std::optional<int> crf, std::optional<std::int64_t> br, const char* preset) {
  ziele::VideoPlan p;
  p.codec = codec;
  p.crf = crf;
  p.bit_rate = br;
  p.preset = preset;
  return p;
}

TEST(CodecOptionen, EveryEncoderRowInInsertionOrder) {
  struct Fall {
    ziele::VideoPlan p;
    int kerne;
    CodecOptionen erwartet;
  };
  const Fall faelle[] = {
      {plan("libx264", {}, 2000001, "slow"), 4,
       {{"threads", "4"}, {"preset", "slow"}, {"b", "2000001"}, {"maxrate", "3000001"}, {"bufsize", "6000003"}}},
      {plan("libx264", 23, {}, "medium"), 4, {{"threads", "4"}, {"preset", "medium"}, {"crf", "23"}}},
      {plan("libvpx-vp9", 32, {}, ""), 3,
       {{"threads", "3"}, {"deadline", "good"}, {"cpu-used", "2"}, {"row-mt", "1"}, {"crf", "32"}, {"b", "0"}}},
      {plan("libvpx-vp9", {}, 900000, ""), 2,
       {{"threads", "2"}, {"deadline", "good"}, {"cpu-used", "2"}, {"row-mt", "1"}, {"b", "900000"}}},
      {plan("libsvtav1", 34, {}, "6"), 1, {{"preset", "6"}, {"svtav1-params", "lp=1"}, {"crf", "34"}}},
      {plan("libsvtav1", {}, 500000, "6"), 8, {{"preset", "6"}, {"svtav1-params", "lp=8"}, {"b", "500000"}}},
      {plan("mpeg4", {}, 800000, ""), 4, {}},
      {plan("libopenh264", {}, 800000, ""), 4, {}},
      {plan("h264_mf", 23, {}, ""), 4, {}},
  };
  for (const auto& f : faelle) EXPECT_EQ(codec_optionen(f.p, f.kerne), f.erwartet) << f.p.codec;
}

TEST(Sekunden, ExactFractionOrNone) {
  EXPECT_EQ(sekunden(90000, 1, 90000), 1.0);
  EXPECT_EQ(sekunden(0, 1, 90000), 0.0);
  EXPECT_FALSE(sekunden(AV_NOPTS_VALUE, 1, 90000));
  EXPECT_FALSE(sekunden(5, 1, 0));
  EXPECT_EQ(sekunden(3, 1001, 30000), 3003.0 / 30000.0);
  // Far beyond 2^53 ticks the whole seconds still come out right.
  EXPECT_EQ(sekunden(std::int64_t{1} << 62, 1, 1 << 20), static_cast<double>(std::int64_t{1} << 42));
}

}  // namespace
}  // namespace quorvel::konverter::medien
