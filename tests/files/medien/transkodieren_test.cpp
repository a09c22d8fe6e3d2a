#include "files/konverter/medien/transkodieren.h"

#include "files/konverter/medien/medien.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "data_folders.h"
#include "proben.h"
#include "test_files.h"

namespace quorvel::konverter::medien {
namespace {

namespace fs = std::filesystem;
namespace proben = testing::medien_proben;

TEST(Takt, SlotsAlignmentAndProgressByTheNumbers) {
  EXPECT_EQ(takt::bildrate(29.97), (takt::Rate{2997, 100}));
  EXPECT_EQ(takt::bildrate(23.976), (takt::Rate{2997, 125}));
  EXPECT_EQ(takt::bildrate(25.0), (takt::Rate{25, 1}));
  const takt::Rate r{25, 1};
  struct Slot {
    double t;
    std::int64_t idx;
  };
  // A variable-rate source: 1.010 lands on the slot of 1.000 and is dropped;
  // 2.2 leaves 51 to 54 empty.
  for (const auto& [t, idx] : {Slot{1.000, 25}, Slot{1.010, 25}, Slot{2.0, 50}, Slot{2.2, 55}, Slot{0.02, 0}})
    EXPECT_EQ(takt::slot(10.0 + t, 10.0, r), idx) << t;
  EXPECT_EQ(takt::slot(takt::ohne_zeit(7, r, 3.0), 3.0, r), 8);
  EXPECT_DOUBLE_EQ(takt::ohne_zeit(1, r, std::nullopt), 0.08);
  EXPECT_FALSE(takt::band(5, 0, 0, 1));
  EXPECT_DOUBLE_EQ(*takt::band(50, 10, 0.5, 0.8), 0.5 + 0.999 * 0.3);
  EXPECT_DOUBLE_EQ(*takt::band(-1, 10, 0.5, 0.8), 0.5);
  EXPECT_DOUBLE_EQ(*takt::band(5, 10, 0.0, 1.0), 0.5);
  EXPECT_EQ(takt::stille_vorne(0.5, 0.0), 0.5);
  EXPECT_FALSE(takt::stille_vorne(0.02, 0.0));
  EXPECT_FALSE(takt::stille_vorne(-0.3, 0.0));
  EXPECT_TRUE(takt::endet_vor_video(-0.1, 4800, 48000, 0.0));   // ends exactly at the start
  EXPECT_FALSE(takt::endet_vor_video(-0.1, 4801, 48000, 0.0));  // reaches past it: stays whole
}

ziele::VideoPlan mpeg4(int b, int h) {
  ziele::VideoPlan p;
  p.codec = "mpeg4";
  p.container = "matroska";
  p.breite = b;
  p.hoehe = h;
  p.fps = 25;
  p.bit_rate = 400000;
  return p;
}

// The samples of the first sound stream as 16-bit integers, interleaved.
std::vector<std::int16_t> proben_s16(const fs::path& p) {
  std::vector<std::int16_t> aus;
  AVFormatContext* ctx = nullptr;
  if (avformat_open_input(&ctx, p.c_str(), nullptr, nullptr) < 0) return aus;
  avformat_find_stream_info(ctx, nullptr);
  const int s = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (s >= 0 && ctx->streams[s]->codecpar->codec_id == AV_CODEC_ID_PCM_S16LE) {
    AVPacket* pk = av_packet_alloc();
    while (av_read_frame(ctx, pk) >= 0) {
      if (pk->stream_index == s) {
        const auto* d = reinterpret_cast<const std::int16_t*>(pk->data);
        aus.insert(aus.end(), d, d + pk->size / 2);
      }
      av_packet_unref(pk);
    }
    av_packet_free(&pk);
  }
  avformat_close_input(&ctx);
  return aus;
}

class Schleife : public ::testing::Test {
 protected:
  fs::path d = testing::fresh_directory("schleife");
  fehler::Abbruch abbruch;
  Transkodierung lauf(const erkennung::Erkannt& e, const std::string& name) {
    Transkodierung t;
    t.e = &e;
    t.tmp = d / name;
    t.container = "matroska";
    t.abbruch = &abbruch;
    return t;
  }
};

TEST_F(Schleife, NoStreamFailsBeforeTheOutputExists) {
  const auto lied = erkennung::erkenne(testing::korpus::ordner() / "lied.mp3");
  auto t = lauf(lied, "a.mkv");
  t.video = mpeg4(64, 48);
  t.ton_codec = "pcm_s16le";
  try {
    transkodieren(t);
    FAIL();
  } catch (const fehler::KonverterFehler& f) {
    EXPECT_EQ(f.code, "K-KEIN-BILD");
  }
  const auto stumm = erkennung::erkenne(proben::machen(d, "stumm.mkv", {"-f", "lavfi", "-i", "testsrc=s=64x48:d=0.4", "-c:v", "mpeg4"}));
  auto u = lauf(stumm, "b.wav");
  u.container = "wav";
  u.ton_codec = "pcm_s16le";
  try {
    transkodieren(u);
    FAIL();
  } catch (const fehler::KonverterFehler& f) {
    EXPECT_EQ(f.code, "K-KEIN-TON");
  }
  EXPECT_FALSE(fs::exists(d / "a.mkv"));
  EXPECT_FALSE(fs::exists(d / "b.wav"));
  // With a picture the missing sound is no error: the output holds the video alone.
  auto v = lauf(stumm, "c.mkv");
  v.video = mpeg4(64, 48);
  v.ton_codec = "pcm_s16le";
  EXPECT_NEAR(transkodieren(v), 0.4, 0.05);
  const auto s = proben::stroeme(d / "c.mkv");
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].typ, AVMEDIA_TYPE_VIDEO);
}

TEST_F(Schleife, LateSoundGetsSilenceInFrontAndTheRunIsGapless) {
  const auto quelle = proben::machen(d, "spaet.mkv",
                                     {"-f", "lavfi", "-i", "testsrc=s=64x48:r=25:d=2", "-itsoffset", "0.5", "-f",
                                      "lavfi", "-i", "sine=f=440:sample_rate=48000:d=1.5", "-c:v", "mpeg4", "-c:a",
                                      "pcm_s16le", "-ac", "1"});
  const auto e = erkennung::erkenne(quelle);
  auto t = lauf(e, "aus.mkv");
  t.video = mpeg4(64, 48);
  t.ton_codec = "pcm_s16le";
  t.ton_rate = 48000;
  t.ton_kanaele = 1;
  EXPECT_DOUBLE_EQ(transkodieren(t), 2.0);
  const auto s = proben_s16(d / "aus.mkv");
  ASSERT_GT(s.size(), 24002u);
  std::size_t erste = 0;
  while (erste < s.size() && s[erste] == 0) ++erste;
  EXPECT_EQ(erste, 24001u);  // 24,000 zeros, then the sine's own zero at its start
  EXPECT_NEAR(static_cast<double>(s.size()), 48000 * 2.0, 1100);
}

TEST_F(Schleife, FiveOneCentreComesOutAtMinusThreeDecibelsOnBothSides) {
  const auto quelle = proben::machen(d, "mitte.wav",
                                     {"-f", "lavfi", "-i", "sine=f=300:sample_rate=48000:d=1", "-af",
                                      "pan=5.1|FC=c0", "-c:a", "pcm_s16le"});
  const auto e = erkennung::erkenne(quelle);
  auto t = lauf(e, "stereo.wav");
  t.container = "wav";
  t.ton_codec = "pcm_s16le";
  t.ton_rate = 48000;
  t.ton_kanaele = 2;
  EXPECT_NEAR(transkodieren(t), 1.0, 0.01);
  const auto s = proben_s16(d / "stereo.wav");
  ASSERT_GT(s.size(), 48000u);
  int l = 0, r = 0;
  for (std::size_t i = 0; i + 1 < s.size(); i += 2) l = std::max(l, std::abs(int{s[i]})), r = std::max(r, std::abs(int{s[i + 1]}));
  EXPECT_NEAR(l, 0.125 * 0.707 * 32767, 60);  // the sine source's level is 1/8
  EXPECT_NEAR(r, l, 2);
}

TEST_F(Schleife, PieceRunStopsAtItsEndAndReportsWithinItsBand) {
  const auto quelle = proben::machen(d, "lang.mkv",
                                     {"-f", "lavfi", "-i", "testsrc=s=64x48:r=25:d=8", "-f", "lavfi", "-i",
                                      "sine=sample_rate=48000:d=8", "-c:v", "mpeg4", "-g", "25", "-c:a", "pcm_s16le",
                                      "-metadata", "title=Urlaub"});
  const auto e = erkennung::erkenne(quelle);
  proben::Werte werte;
  auto t = lauf(e, "stueck.mkv");
  t.video = mpeg4(64, 48);
  t.ton_codec = "pcm_s16le";
  t.von = 4.0;
  t.laenge = 1.0;
  t.pass_von = 0.5;
  t.pass_bis = 0.8;
  t.fortschritt = werte.fortschritt().wert;
  EXPECT_NEAR(transkodieren(t), 1.04, 0.001);  // frames up to t0 + 1 s inclusive
  EXPECT_NEAR(proben::dauer(d / "stueck.mkv"), 1.0, 0.2);
  ASSERT_FALSE(werte.v.empty());
  for (const double w : werte.v) ASSERT_TRUE(w >= 0.5 && w <= 0.5 + 0.999 * 0.3) << w;
  // Tags only when asked for.
  auto mit = lauf(e, "mit.mkv");
  mit.container = "wav";
  mit.ton_codec = "pcm_s16le";
  mit.mit_tags = true;
  mit.laenge = 0.5;
  transkodieren(mit);
  const auto titel = [](const fs::path& p) {
    AVFormatContext* ctx = nullptr;
    avformat_open_input(&ctx, p.c_str(), nullptr, nullptr);
    const AVDictionaryEntry* t = ctx ? av_dict_get(ctx->metadata, "title", nullptr, 0) : nullptr;
    std::string wert = t ? t->value : "";
    avformat_close_input(&ctx);
    return wert;
  };
  EXPECT_EQ(titel(d / "mit.mkv"), "Urlaub");
  EXPECT_EQ(titel(d / "stueck.mkv"), "");
}

// Open descriptors of this process on `p`.
int offen(const fs::path& p) {
  int n = 0;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (fs::read_symlink(fd.path(), ec) == p) ++n;
  }
  return n;
}

TEST_F(Schleife, CancelClosesBothFiles) {
  const auto quelle = proben::machen(d, "abbruch.mkv",
                                     {"-f", "lavfi", "-i", "testsrc=s=64x48:r=25:d=4", "-c:v", "mpeg4"});
  const auto e = erkennung::erkenne(quelle);
  auto t = lauf(e, "halb.mkv");
  t.video = mpeg4(64, 48);
  int gemeldet = 0;
  t.fortschritt = [&](double) {
    if (++gemeldet == 3) abbruch.setzen();
  };
  EXPECT_THROW(transkodieren(t), fehler::KonverterAbbruch);
  EXPECT_EQ(gemeldet, 3);  // the next packet already stops it
  EXPECT_EQ(offen(quelle), 0);
  EXPECT_EQ(offen(d / "halb.mkv"), 0);
}

}  // namespace
}  // namespace quorvel::konverter::medien
