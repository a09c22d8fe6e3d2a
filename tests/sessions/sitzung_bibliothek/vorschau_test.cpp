#include "sessions/sitzung_bibliothek/vorschau.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <jpeglib.h>

#include "core/zufall.h"

namespace quorvel::sitzung_bibliothek {
namespace {

namespace fs = std::filesystem;

struct Ordner {
  fs::path pfad = fs::temp_directory_path() / ("quorvel-vorschau-" + std::to_string(::getpid()) + "-" + zufall::hex(6));
  Ordner() { fs::create_directories(pfad); }
  ~Ordner() {
    std::error_code ec;
    fs::remove_all(pfad, ec);
  }
};

// A small H.264 MP4 with one key frame a second from an FFmpeg test source.
fs::path film(const fs::path& p, const std::string& quelle, double sekunden = 5.0) {
  const std::string befehl = "ffmpeg -nostdin -loglevel error -y -f lavfi -i '" + quelle +
                             (quelle.find('=') == std::string::npos ? "=" : ":") + "s=320x180:r=10:d=" + std::to_string(sekunden) +
                             "' -c:v libx264 -g 10 -pix_fmt yuv420p '" + p.string() + "'";
  EXPECT_EQ(std::system(befehl.c_str()), 0) << befehl;
  return p;
}

// A frame of one flat luma value in `format`.
struct Rahmen {
  AVFrame* f = av_frame_alloc();
  Rahmen(AVPixelFormat format, int w, int h, int luma) {
    f->format = format;
    f->width = w;
    f->height = h;
    EXPECT_EQ(av_frame_get_buffer(f, 0), 0);
    for (int y = 0; y < h; ++y) std::memset(f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0], luma, w);
  }
  ~Rahmen() { av_frame_free(&f); }
};

std::pair<int, int> jpeg_groesse(const fs::path& p) {
  FILE* f = std::fopen(p.c_str(), "rb");
  if (!f) return {0, 0};
  jpeg_decompress_struct d{};
  jpeg_error_mgr e{};
  d.err = jpeg_std_error(&e);
  jpeg_create_decompress(&d);
  jpeg_stdio_src(&d, f);
  jpeg_read_header(&d, TRUE);
  const std::pair<int, int> aus{static_cast<int>(d.image_width), static_cast<int>(d.image_height)};
  jpeg_destroy_decompress(&d);
  std::fclose(f);
  return aus;
}

TEST(Standbild, BlackEndsJustBelowTheBrightnessFloor) {
  const struct {
    AVPixelFormat format;
    int luma;
    bool schwarz;
  } faelle[] = {
      {AV_PIX_FMT_YUV420P, 26, true},  {AV_PIX_FMT_YUV420P, 27, false}, {AV_PIX_FMT_YUVJ420P, 11, true},
      {AV_PIX_FMT_YUVJ420P, 12, false}, {AV_PIX_FMT_GRAY8, 11, true},    {AV_PIX_FMT_NV12, 27, false},
  };
  for (const auto& f : faelle) {
    Rahmen r(f.format, 640, 360, f.luma);
    const auto g = _grau_klein(r.f);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->spalten, 320);
    EXPECT_EQ(g->zeilen, 180);
    const auto [hell, kante] = _bewerte(*g);
    EXPECT_EQ(hell < HELL_MIN, f.schwarz) << f.format << " " << f.luma << " " << hell;
    EXPECT_EQ(kante, 0.0);
  }
  Rahmen rgb(AV_PIX_FMT_RGB24, 640, 360, 100);
  EXPECT_FALSE(_grau_klein(rgb.f));
  Rahmen winzig(AV_PIX_FMT_YUV420P, 1, 1, 100);
  EXPECT_FALSE(_grau_klein(winzig.f));
}

TEST(Standbild, SharpnessIsTheMeanStepBetweenNeighbours) {
  Grau g{2, 2, {0.f, 255.f, 255.f, 0.f}};
  const auto [hell, kante] = _bewerte(g);
  EXPECT_DOUBLE_EQ(hell, 127.5);
  EXPECT_DOUBLE_EQ(kante, 2.0);
}

TEST(Standbild, TheCentreCutScalesToCoverAndKeepsTheMiddle) {
  Bild breit{640, 270, std::vector<std::uint8_t>(640 * 270 * 3)};
  for (int x = 0; x < 640; ++x)
    for (int y = 0; y < 270; ++y) breit.rgb[(static_cast<std::size_t>(y) * 640 + x) * 3] = static_cast<std::uint8_t>(x % 256);
  const Bild m = _mitte(breit);
  ASSERT_EQ(m.breite, BREITE);
  ASSERT_EQ(m.hoehe, HOEHE);
  EXPECT_EQ(m.rgb[0], 80);  // column 80 of the source
  EXPECT_EQ(m.rgb[(479) * 3], static_cast<std::uint8_t>(559 % 256));
  Bild gross{960, 540, std::vector<std::uint8_t>(960 * 540 * 3, 200)};
  const Bild k = _mitte(gross);
  EXPECT_EQ(k.breite, BREITE);
  EXPECT_EQ(k.hoehe, HOEHE);
  EXPECT_NEAR(k.rgb[1000], 200, 1);
}

TEST(Standbild, AVideoGivesA480By270JpegAndNoVideoOrAStopGiveNothing) {
  Ordner o;
  const auto muster = film(o.pfad / "muster.mp4", "testsrc");
  const auto ziel = o.pfad / "art" / "s1" / VORSCHAU;
  EXPECT_TRUE(schreibe_vorschau(muster, ziel));
  EXPECT_EQ(jpeg_groesse(ziel), std::make_pair(BREITE, HOEHE));
  EXPECT_FALSE(fs::exists(ziel.string() + ".teil"));

  // All black: the brightest black frame still gives a picture.
  const auto schwarz = film(o.pfad / "schwarz.mp4", "color=c=black");
  EXPECT_TRUE(schreibe_vorschau(schwarz, o.pfad / "schwarz.jpg"));

  const auto ziel2 = o.pfad / "neu" / VORSCHAU;
  EXPECT_FALSE(schreibe_vorschau(muster, ziel2, [] { return true; }));
  EXPECT_FALSE(fs::exists(ziel2.parent_path()));

  const auto ton = o.pfad / "ton.m4a";
  ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i 'sine=d=1' '" + ton.string() + "'").c_str()), 0);
  EXPECT_FALSE(schreibe_vorschau(ton, ziel2));
  EXPECT_FALSE(fs::exists(ziel2));
  std::ofstream(o.pfad / "kaputt.mp4") << "kein Film";
  EXPECT_THROW(schreibe_vorschau(o.pfad / "kaputt.mp4", ziel2), std::exception);
}

TEST(Standbild, OneKeyFrameIsEnough) {
  Ordner o;
  // A 0.5-s film has one key frame: every target lands on it.
  const auto kurz = film(o.pfad / "kurz.mp4", "testsrc", 0.5);
  const auto bild = waehle_standbild(kurz);
  ASSERT_TRUE(bild);
  EXPECT_GE(bild->breite, BREITE);
  EXPECT_GE(bild->hoehe, HOEHE);
}

}  // namespace
}  // namespace quorvel::sitzung_bibliothek
