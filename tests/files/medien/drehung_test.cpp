#include "files/konverter/medien/drehung.h"

#include "files/konverter/fehler.h"

#include "files/konverter/medien/medien.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "data_folders.h"
#include "proben.h"
#include "test_files.h"

namespace quorvel::konverter::medien {
namespace {

namespace fs = std::filesystem;
namespace proben = testing::medien_proben;

TEST(DrehungAusGrad, NormalisesOrRefusesToGuess) {
  const std::pair<std::optional<double>, int> faelle[] = {
      {90, 90},    {-90, 270}, {-270, 90}, {91.5, 90}, {91.6, 0},  {89.0, 90},
      {45, 0},     {135, 0},   {360, 0},   {450, 90},  {{}, 0},    {std::nan(""), 0},
      {std::numeric_limits<double>::infinity(), 0},    {270, 270}, {-180, 180},
  };
  for (const auto& [g, erwartet] : faelle) EXPECT_EQ(drehung_aus_grad(g), erwartet) << g.value_or(-1);
}

TEST(Angezeigt, SwapsOnlyWhatDetectionDidNotSwap) {
  erkennung::Erkannt e;
  e.breite = 1920;
  e.hoehe = 1080;
  const auto quer = angezeigt(e, 90);
  EXPECT_EQ(quer.breite, 1080);
  EXPECT_EQ(quer.hoehe, 1920);
  EXPECT_FALSE(quer.masse_gedreht);
  EXPECT_EQ(e.breite, 1920);  // the record passed in stays
  EXPECT_EQ(angezeigt(e, 180).breite, 1920);
  auto schon = e;
  schon.masse_gedreht = true;
  EXPECT_EQ(angezeigt(schon, 270).breite, 1920);
  auto ohne = e;
  ohne.breite.reset();
  EXPECT_EQ(angezeigt(ohne, 90).hoehe, 1080);
}

intern::FramePtr graubild(int b, int h) {
  auto f = intern::neuer_frame();
  f->format = AV_PIX_FMT_GRAY8;
  f->width = b;
  f->height = h;
  EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < b; ++x) f->data[0][y * f->linesize[0] + x] = static_cast<std::uint8_t>(y * b + x);
  f->pts = 77;
  f->time_base = {1, 25};
  return f;
}

std::uint8_t px(const AVFrame* f, int x, int y) { return f->data[0][y * f->linesize[0] + x]; }

TEST(Dreher, TurnsPixelsAndKeepsTheTimeStamp) {
  {
    Dreher d(270);
    auto f = d(graubild(3, 2));
    ASSERT_EQ(f->width, 2);
    ASSERT_EQ(f->height, 3);
    EXPECT_EQ(f->pts, 77);
    EXPECT_EQ(f->time_base.den, 25);
    // Clockwise: the bottom-left source pixel lands top-left.
    EXPECT_EQ(px(f.get(), 0, 0), 3);
    EXPECT_EQ(px(f.get(), 1, 0), 0);
  }
  {
    Dreher d(90);
    auto f = d(graubild(3, 2));
    EXPECT_EQ(px(f.get(), 0, 0), 2);  // counter-clockwise: the top-right one
  }
  {
    Dreher d(180);
    auto a = d(graubild(3, 2));
    auto b = d(graubild(3, 2));  // the graph serves every frame
    for (const auto* f : {a.get(), b.get()}) {
      ASSERT_EQ(f->width, 3);
      EXPECT_EQ(px(f, 0, 0), 5);
      EXPECT_EQ(px(f, 2, 1), 0);
    }
  }
  Dreher null(0);
  auto f = graubild(3, 2);
  AVFrame* roh = f.get();
  EXPECT_EQ(null(std::move(f)).get(), roh);
}

TEST(Dreher, AFrameOfAnotherSizeFailsAsAnFfmpegError) {
  Dreher d(90);
  d(graubild(4, 2));
  EXPECT_THROW(d(graubild(6, 2)), fehler::FfmpegFehler);
}

TEST(DrehungLesen, EveryUnreadableCaseGivesZero) {
  const fs::path d = testing::fresh_directory("dreh");
  const auto ton = proben::machen(d, "ton.wav", {"-f", "lavfi", "-i", "sine=d=0.3"});
  testing::write_file(d / "text.mp4", "kein Film");
  const auto& k = testing::korpus::ordner();
  for (const fs::path& p : {ton, d / "text.mp4", d / "fehlt.mp4", k / "lied.mp3"}) EXPECT_EQ(drehung_lesen(p), 0);
  const auto film = proben::machen(d, "f.mp4", {"-f", "lavfi", "-i", "testsrc=s=64x48:d=0.3", "-c:v", "mpeg4"});
  // FFmpeg 5.1 writes the matrix for the opposite sense of the one it reads.
  const std::pair<double, int> faelle[] = {{90.0, 270}, {-90.0, 90}, {180.0, 180}};
  for (const auto& [gesetzt, gelesen] : faelle) {
    testing::korpus::mit_drehung(film, d / "g.mp4", gesetzt);
    EXPECT_EQ(drehung_lesen(d / "g.mp4"), gelesen) << gesetzt;
  }
}

}  // namespace
}  // namespace quorvel::konverter::medien
