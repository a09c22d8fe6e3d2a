#include "files/konverter/medien/mischer.h"

#include "files/konverter/fehler.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <gtest/gtest.h>

#include <cmath>

namespace quorvel::konverter::medien {
namespace {

using Namen = std::vector<std::string>;

TEST(DownmixPan, TheOwnMatrixPerLayout) {
  const std::pair<Namen, std::optional<std::string>> faelle[] = {
      {{"FL", "FR"}, {}},
      {{"FC"}, {}},
      {{"FL", "FR", "LFE"}, "stereo|FL=1.0*FL|FR=1.0*FR"},
      {{"FL", "FLC", "LFE"}, {}},
      {{"FC", "LFE", "BC"}, "stereo|FL=0.707*FC+0.35*BC|FR=0.707*FC+0.35*BC"},
      {{"FL", "FR", "FC", "LFE", "BL", "BR"}, "stereo|FL=1.0*FL+0.707*FC+0.5*BL|FR=1.0*FR+0.707*FC+0.5*BR"},
      {{"FL", "FR", "FC", "LFE", "BL", "BR", "SL", "SR"},
       "stereo|FL=1.0*FL+0.707*FC+0.5*BL+0.5*SL|FR=1.0*FR+0.707*FC+0.5*BR+0.5*SR"},
      {{"FL", "FR", "LFE", "LFE2", "BFC"}, "stereo|FL=1.0*FL|FR=1.0*FR"},
      {{"FLC", "FRC", "TFL", "TFR", "WL", "WR"}, "stereo|FL=0.5*FLC+0.5*TFL+0.5*WL|FR=0.5*FRC+0.5*TFR+0.5*WR"},
  };
  for (const auto& [namen, erwartet] : faelle) EXPECT_EQ(downmix_pan(namen), erwartet) << namen.size();
}

// A 5.1 frame (planar float) whose centre holds `wert` and every other channel silence.
intern::FramePtr mitte(int n, float wert) {
  auto f = intern::neuer_frame();
  f->format = AV_SAMPLE_FMT_FLTP;
  f->sample_rate = 48000;
  f->nb_samples = n;
  av_channel_layout_from_mask(&f->ch_layout, AV_CH_LAYOUT_5POINT1);
  EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
  for (int c = 0; c < 6; ++c) {
    auto* s = reinterpret_cast<float*>(f->extended_data[c]);
    for (int i = 0; i < n; ++i) s[i] = c == 2 ? wert : 0.0f;
  }
  return f;
}

TEST(Mischer, CentreReachesBothSidesAtMinusThreeDecibels) {
  auto erster = mitte(1024, 0.5f);
  const auto namen = kanalnamen(erster->ch_layout);
  ASSERT_EQ(namen, (Namen{"FL", "FR", "FC", "LFE", "SL", "SR"}));
  Mischer m(*downmix_pan(namen), "s16", 44100, erster.get());
  std::vector<intern::FramePtr> aus;
  std::int64_t pts = 0;
  for (int i = 0; i < 20; ++i) {
    auto f = mitte(1024, 0.5f);
    f->pts = pts;
    f->time_base = {1, 48000};
    pts += 1024;
    for (auto& g : m(f.get())) aus.push_back(std::move(g));
  }
  for (auto& g : m.ende()) aus.push_back(std::move(g));
  ASSERT_FALSE(aus.empty());
  // The level in the middle, past the resampler's ringing at the onset.
  const auto& mitte_f = aus[aus.size() / 2];
  const auto* m16 = reinterpret_cast<const std::int16_t*>(mitte_f->data[0]);
  EXPECT_NEAR(m16[0], 0.5 * 0.707 * 32767, 40);
  EXPECT_NEAR(m16[1], m16[0], 2);
  long proben = 0;
  for (const auto& f : aus) {
    ASSERT_EQ(f->format, AV_SAMPLE_FMT_S16);
    ASSERT_EQ(f->sample_rate, 44100);
    ASSERT_EQ(f->ch_layout.nb_channels, 2);
    proben += f->nb_samples;
  }
  EXPECT_NEAR(proben, 20 * 1024 * 44100 / 48000, 64);  // nothing held back after the end
}

TEST(Mischer, AnExpressionPanRefusesFailsTheConstructor) {
  auto f = mitte(1024, 0.5f);
  EXPECT_THROW(Mischer("stereo|FL=1.0*XX|FR=1.0*FR", "fltp", 48000, f.get()), fehler::FfmpegFehler);
}

}  // namespace
}  // namespace quorvel::konverter::medien
