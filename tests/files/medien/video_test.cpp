#include "files/konverter/medien/video.h"

#include "files/konverter/medien/medien.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "data_folders.h"
#include "proben.h"
#include "test_files.h"

namespace quorvel::konverter::medien {
namespace {

namespace fs = std::filesystem;
namespace proben = testing::medien_proben;

TEST(Gerade, HalvesToEvenThenDownToEven) {
  const std::pair<double, int> faelle[] = {{101.4, 100}, {102.5, 102}, {103.5, 104}, {99.0, 98}, {0.4, 0}, {1.5, 2}};
  for (const auto& [n, g] : faelle) EXPECT_EQ(video::gerade_(n), g) << n;
}

TEST(KleinGrenze, EightyFivePercentOfTheSourceRateLessSound) {
  erkennung::Erkannt e;
  e.dauer = 10.0;
  e.groesse = 2'000'000;  // 1.6 Mbit/s on average
  ziele::Ziel klein;
  klein.id = "klein";
  ziele::VideoPlan p;
  p.codec = "mpeg4";
  p.bit_rate = 3'000'000;
  p.audio_bps = 128'000;
  EXPECT_EQ(video::klein_grenze(e, klein, p), 1'360'000 - 128'000);
  auto niedrig = p;
  niedrig.bit_rate = 1'000'000;  // already below: stays
  EXPECT_FALSE(video::klein_grenze(e, klein, niedrig));
  auto crf = p;
  crf.crf = 23;
  EXPECT_FALSE(video::klein_grenze(e, klein, crf));
  auto vp9 = p;
  vp9.codec = "libvpx-vp9";
  EXPECT_FALSE(video::klein_grenze(e, klein, vp9));
  auto winzig = e;
  winzig.groesse = 7000;  // the cap would fall under 50,000
  EXPECT_FALSE(video::klein_grenze(winzig, klein, p));
  ziele::Ziel mp4;
  mp4.id = "mp4";
  EXPECT_FALSE(video::klein_grenze(e, mp4, p));
}

// A fake encoder: the file grows with the bit rate by `ueber` and the passes are recorded.
struct Falsch {
  explicit Falsch(double u) : ueber(u) {}
  double ueber;
  std::vector<ziele::VideoPlan> plaene;
  std::vector<std::pair<double, double>> baender;
  std::uint64_t groesse = 0;
  video::Pass pass() {
    return [this](const ziele::VideoPlan& p, double von, double bis, bool) {
      plaene.push_back(p);
      baender.emplace_back(von, bis);
      groesse = static_cast<std::uint64_t>(static_cast<double>(*p.bit_rate) / 8.0 * 10.0 * ueber);
      return 10.0;
    };
  }
};

ziele::VideoPlan ziel_plan(int b, int h, std::int64_t br, std::int64_t zielbytes) {
  ziele::VideoPlan p;
  p.codec = "libx264";
  p.breite = b;
  p.hoehe = h;
  p.fps = 25;
  p.bit_rate = br;
  p.zielbytes = zielbytes;
  return p;
}

TEST(Paesse, TargetSizeByUpToThreeMeasuredPasses) {
  fehler::Abbruch ab;
  {  // fits within 3 %: one pass, its band ends at 0.5
    Falsch f(1.02);
    auto r = video::paesse(ziel_plan(1280, 720, 1'000'000, 1'250'000), f.pass(), [&] { return f.groesse; }, ab);
    EXPECT_EQ(f.plaene.size(), 1u);
    EXPECT_EQ(f.baender.back(), (std::pair<double, double>{0.0, 0.5}));
    EXPECT_TRUE(r.hinweise.empty());
  }
  {  // 40 % over: the second pass aims 5 % under with 0.95 / 1.4 of the rate, and fits
    Falsch f(1.4);
    auto p = ziel_plan(1280, 720, 4'000'000, 5'000'000);
    p.crf = 20;
    auto r = video::paesse(p, f.pass(), [&] { return f.groesse; }, ab);
    ASSERT_EQ(f.plaene.size(), 2u);
    EXPECT_EQ(*f.plaene[1].bit_rate, static_cast<std::int64_t>(4'000'000 * (5'000'000 * 0.95 / 7'000'000)));
    EXPECT_EQ(f.baender[1], (std::pair<double, double>{0.5, 0.8}));
    EXPECT_FALSE(f.plaene[1].crf);  // from the second pass on by bit rate
    EXPECT_EQ(f.plaene[1].breite, 1280);
    EXPECT_TRUE(r.hinweise.empty());
  }
  {  // an encoder that stays 6 % over whatever it is told: three passes and the hint
    Falsch f(1.0);
    auto pass = [&](const ziele::VideoPlan& q, double a, double b, bool) {
      f.plaene.push_back(q);
      f.baender.emplace_back(a, b);
      f.groesse = 5'300'000;
      return 10.0;
    };
    auto r = video::paesse(ziel_plan(1280, 720, 4'000'000, 5'000'000), pass, [&] { return f.groesse; }, ab);
    ASSERT_EQ(f.plaene.size(), 3u);
    EXPECT_EQ(f.baender[2], (std::pair<double, double>{0.8, 1.0}));
    ASSERT_EQ(r.hinweise.size(), 1u);
    EXPECT_EQ(r.hinweise[0].k(), "konv.h.groesserGewuenscht");
  }
  {  // below the floor: the picture shrinks, never under 96 px, rate at least the smaller floor
    Falsch f(1.0);
    auto p = ziel_plan(640, 360, 300'000, 100'000);
    auto r = video::paesse(p, f.pass(), [&] { return f.groesse; }, ab);
    ASSERT_GE(f.plaene.size(), 2u);
    const auto& q = f.plaene[1];
    EXPECT_LT(q.breite, 640);
    EXPECT_GE(std::min(q.breite, q.hoehe), 96);
    EXPECT_EQ(q.breite % 2, 0);
    EXPECT_GE(*q.bit_rate, static_cast<std::int64_t>(0.035 * q.breite * q.hoehe * 25));
    EXPECT_EQ(r.hinweise.front().k(), "konv.h.videoKleiner");
  }
  {  // 120 px or less on the shorter side: never smaller, the rate goes up to the floor
    Falsch f(1.0);
    auto r = video::paesse(ziel_plan(214, 120, 100'000, 20'000), f.pass(), [&] { return f.groesse; }, ab);
    for (const auto& q : f.plaene) EXPECT_EQ(q.hoehe, 120);
    EXPECT_EQ(*f.plaene.back().bit_rate, static_cast<std::int64_t>(0.035 * 214 * 120 * 25));
    ASSERT_EQ(r.hinweise.size(), 1u);
    EXPECT_EQ(r.hinweise[0].k(), "konv.h.groesserGewuenscht");
  }
  {  // a CRF plan (no duration known) with a size: the first pass only
    Falsch f(3.0);
    auto p = ziel_plan(640, 360, 1, 100'000);
    p.bit_rate.reset();
    p.crf = 23;
    auto pass = [&](const ziele::VideoPlan& q, double, double, bool) {
      f.plaene.push_back(q);
      f.groesse = 500'000;
      return 1.0;
    };
    video::paesse(p, pass, [&] { return f.groesse; }, ab);
    EXPECT_EQ(f.plaene.size(), 1u);
  }
  {  // a cancel before a further pass
    Falsch f(2.0);
    fehler::Abbruch weg;
    auto pass = [&](const ziele::VideoPlan& q, double a, double b, bool e) {
      weg.setzen();
      return f.pass()(q, a, b, e);
    };
    EXPECT_THROW(video::paesse(ziel_plan(640, 360, 500'000, 100'000), pass, [&] { return f.groesse; }, weg),
                 fehler::KonverterAbbruch);
    EXPECT_EQ(f.plaene.size(), 1u);
  }
}

class Video : public ::testing::Test {
 protected:
  fs::path d = testing::fresh_directory("video");
  fehler::Abbruch abbruch;
  proben::Werte werte;
  ziele::Faehigkeiten f = ziele::faehigkeiten();
  static ziele::Ziel ziel(const char* id) {
    ziele::Ziel z;
    z.id = id;
    return z;
  }
  std::vector<texte::T> los(const fs::path& q, const char* id, const fs::path& aus, ziele::Optionen o = {}) {
    return video_umwandeln(erkennung::erkenne(q), ziel(id), o, f, aus, werte.fortschritt(), abbruch);
  }
};

double psnr(const fs::path& a, const fs::path& b) {
  const std::string log = proben::ffmpeg_log({"-i", a.string(), "-i", b.string(), "-lavfi", "psnr", "-f", "null", "-"});
  std::smatch m;
  if (!std::regex_search(log, m, std::regex("average:([0-9.]+|inf)"))) return 0;
  return m[1] == "inf" ? 1000 : std::atof(m[1].str().c_str());
}

TEST_F(Video, RotatedSourceComesOutUprightLikeTheFfmpegProgramTurnsIt) {
  ASSERT_EQ(f.h264, "libx264");
  const auto flach = proben::machen(d, "flach.mp4",
                                    {"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=1", "-c:v", "libx264", "-crf", "12"});
  testing::korpus::mit_drehung(flach, d / "hoch.mp4", 90);
  const auto referenz = proben::machen(d, "ref.mkv", {"-i", (d / "hoch.mp4").string(), "-c:v", "ffv1"});
  ziele::Optionen o;
  o.qualitaet = ziele::Qualitaet::BESTE;
  EXPECT_TRUE(los(d / "hoch.mp4", "mp4", d / "aus.mp4", o).empty());
  const auto s = proben::stroeme(d / "aus.mp4");
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].breite, 240);
  EXPECT_EQ(s[0].hoehe, 320);
  EXPECT_EQ(drehung_lesen(d / "aus.mp4"), 0);
  EXPECT_GT(psnr(d / "aus.mp4", referenz), 40.0);
  ASSERT_FALSE(werte.v.empty());
  EXPECT_LE(werte.v.back(), 0.999);
}

TEST_F(Video, HdrIsToneMappedAndTaggedBt709Limited) {
  for (const char* trc : {"smpte2084", "arib-std-b67"}) {
    const auto hdr = proben::machen(d, std::string(trc) + ".mkv",
                                    {"-f", "lavfi", "-i", "testsrc2=s=128x72:r=25:d=0.4", "-pix_fmt", "yuv420p10le",
                                     "-color_primaries", "bt2020", "-color_trc", trc, "-colorspace", "bt2020nc",
                                     "-color_range", "tv", "-c:v", "ffv1"});
    los(hdr, "mp4", d / "sdr.mp4");
    const auto s = proben::stroeme(d / "sdr.mp4");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].prim, AVCOL_PRI_BT709) << trc;
    EXPECT_EQ(s[0].trc, AVCOL_TRC_BT709) << trc;
    EXPECT_EQ(s[0].matrix, AVCOL_SPC_BT709) << trc;
    EXPECT_EQ(s[0].bereich, AVCOL_RANGE_MPEG) << trc;
  }
  // Undetermined colour stays untagged.
  const auto sdr = proben::machen(d, "sdr.mkv", {"-f", "lavfi", "-i", "testsrc2=s=128x72:r=25:d=0.4", "-c:v", "ffv1"});
  los(sdr, "mp4", d / "ohne.mp4");
  EXPECT_EQ(proben::stroeme(d / "ohne.mp4").at(0).matrix, AVCOL_SPC_UNSPECIFIED);
}

TEST_F(Video, NoEncoderOrNoPictureWritesNothing) {
  auto ohne = f;
  ohne.av1.clear();
  ziele::Ziel av1 = ziel("av1");
  try {
    video_umwandeln(erkennung::erkenne(testing::korpus::ordner() / "film.mp4"), av1, {}, ohne, d / "a.mp4",
                    werte.fortschritt(), abbruch);
    FAIL();
  } catch (const fehler::KonverterFehler& e) {
    EXPECT_EQ(e.code, "K-NOCH-NICHT");
    EXPECT_EQ(e.meldung.k(), "konv.m.videoBaustein");
  }
  try {
    los(testing::korpus::ordner() / "lied.mp3", "mp4", d / "b.mp4");
    FAIL();
  } catch (const fehler::KonverterFehler& e) {
    EXPECT_EQ(e.code, "K-KEIN-BILD");
  }
  EXPECT_TRUE(fs::is_empty(d));
}

TEST_F(Video, SoundIsFittedToTheContainer) {
  const auto quelle = proben::machen(d, "viel.mkv",
                                     {"-f", "lavfi", "-i", "testsrc=s=64x48:r=25:d=0.5", "-f", "lavfi", "-i",
                                      "sine=sample_rate=96000:d=0.5", "-af", "pan=5.1|FL=c0|FR=c0", "-c:v",
                                      "mpeg4", "-c:a", "flac"});
  los(quelle, "mp4", d / "a.mp4");
  los(quelle, "webm", d / "a.webm");
  for (const auto& p : {d / "a.mp4", d / "a.webm"}) {
    const auto s = proben::stroeme(p);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[1].rate, 48000);
    EXPECT_EQ(s[1].kanaele, 2);
  }
  const auto mono = proben::machen(d, "mono.mkv",
                                   {"-f", "lavfi", "-i", "testsrc=s=64x48:r=25:d=0.5", "-f", "lavfi", "-i",
                                    "sine=sample_rate=22050:d=0.5", "-c:v", "mpeg4", "-c:a", "pcm_s16le"});
  los(mono, "mp4", d / "m.mp4");
  const auto s = proben::stroeme(d / "m.mp4");
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[1].rate, 22050);
  EXPECT_EQ(s[1].kanaele, 1);
}

TEST_F(Video, ARealTargetSizeLandsWithinThreePercent) {
  const auto quelle = proben::machen(d, "gross.mkv",
                                     {"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=6", "-c:v", "ffv1"});
  ziele::Optionen o;
  o.zielgroesse_mb = 0.25;
  const auto h = los(quelle, "mp4", d / "ziel.mp4", o);
  const double groesse = static_cast<double>(fs::file_size(d / "ziel.mp4"));
  EXPECT_LE(groesse, 250'000 * 1.03);
  EXPECT_GT(groesse, 250'000 * 0.5) << "a size goal is no excuse for a tiny file";
  EXPECT_TRUE(h.empty()) << h.front().text();
}

TEST_F(Video, ATruncatedSourceGetsTheShortnessHintButAPieceNever) {
  const auto ganz = proben::machen(d, "ganz.mkv", {"-f", "lavfi", "-i", "testsrc=s=64x48:r=25:d=6", "-c:v", "mpeg4"});
  const auto e = erkennung::erkenne(ganz);
  auto kurz = e;
  kurz.dauer = 10.0;  // what a damaged header promised
  auto h = video_umwandeln(kurz, ziel("mp4"), {}, f, d / "a.mp4", werte.fortschritt(), abbruch);
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].k(), "konv.h.kuerzer");
  h = video_umwandeln(kurz, ziel("mp4"), {}, f, d / "b.mp4", werte.fortschritt(), abbruch, 1.5, 3.0);
  EXPECT_TRUE(h.empty());
}

}  // namespace
}  // namespace quorvel::konverter::medien
