#include "files/tonwerk/pipeline.h"

#include "files/konverter/erkennung.h"
#include "files/konverter/fehler.h"
#include "files/konverter/ziele.h"
#include "files/konverter/ziele_tonwerk/dienste.h"
#include "files/tonwerk/audio.h"

#include <gtest/gtest.h>

#include <cmath>

#include "../medien/proben.h"
#include "data_folders.h"

namespace quorvel::tonwerk::pipeline {
namespace {

namespace fs = std::filesystem;
namespace proben = testing::medien_proben;
using konverter::fehler::Abbruch;
using konverter::fehler::KonverterAbbruch;
using konverter::fehler::KonverterFehler;

// Seconds of every packet of the first stream of `typ` in `p`, in file order.
std::vector<double> zeiten(const fs::path& p, AVMediaType typ, AVRational* rate = nullptr) {
  std::vector<double> aus;
  AVFormatContext* ctx = nullptr;
  if (avformat_open_input(&ctx, p.c_str(), nullptr, nullptr) < 0) return aus;
  avformat_find_stream_info(ctx, nullptr);
  const int s = av_find_best_stream(ctx, typ, -1, -1, nullptr, 0);
  if (s >= 0) {
    if (rate) *rate = ctx->streams[s]->avg_frame_rate;
    AVPacket* pk = av_packet_alloc();
    while (av_read_frame(ctx, pk) >= 0) {
      if (pk->stream_index == s && pk->pts != AV_NOPTS_VALUE)
        aus.push_back(static_cast<double>(pk->pts) * av_q2d(ctx->streams[s]->time_base));
      av_packet_unref(pk);
    }
    av_packet_free(&pk);
  }
  avformat_close_input(&ctx);
  std::sort(aus.begin(), aus.end());
  return aus;
}

std::vector<float> ton_lesen(const fs::path& p, int rate, int kanaele = 1) {
  audio::StromLeser l(p, rate, kanaele);
  std::vector<float> aus;
  while (auto s = l.naechstes()) aus.insert(aus.end(), s->zeile(0).begin(), s->zeile(0).end());
  return aus;
}

class Neukodierer : public ::testing::Test {
 protected:
  fs::path d = testing::fresh_directory("tonwerk_pipeline");
  Abbruch abbruch;
  std::vector<double> werte;

  konverter::ziele::VideoPlan plan(double fps) {
    konverter::ziele::VideoPlan p;
    p.codec = "mpeg4";
    p.breite = 64;
    p.hoehe = 48;
    p.fps = fps;
    p.bit_rate = 400000;
    return p;
  }
  Auftrag auftrag(const konverter::erkennung::Erkannt& e, const std::string& name, const std::string& container) {
    Auftrag a;
    a.e = &e;
    a.tmp = d / name;
    a.container = container;
    a.abbruch = &abbruch;
    a.fortschritt = [this](double x) { werte.push_back(x); };
    return a;
  }
  fs::path film(const std::string& name, const std::string& rate, double sekunden, const std::string& ton_versatz = "") {
    std::initializer_list<std::string> ohne = {
        "-f", "lavfi", "-i", "testsrc=s=64x48:r=" + rate + ":d=" + std::to_string(sekunden),
        "-f", "lavfi", "-i", "sine=sample_rate=48000:d=" + std::to_string(sekunden),
        "-c:v", "mpeg4", "-q:v", "5", "-c:a", "pcm_s16le"};
    if (ton_versatz.empty()) return proben::machen(d, name, ohne);
    return proben::machen(d, name,
                          {"-f", "lavfi", "-i", "testsrc=s=64x48:r=" + rate + ":d=" + std::to_string(sekunden),
                           "-itsoffset", ton_versatz, "-f", "lavfi", "-i", "sine=sample_rate=48000:d=0.5", "-c:v",
                           "mpeg4", "-q:v", "5", "-c:a", "pcm_s16le"});
  }
};

TEST_F(Neukodierer, PicturesNumberedFromZeroAt25) {
  const auto q = film("f25.mkv", "25", 1.0);
  const auto e = konverter::erkennung::erkenne(q);
  const auto p = plan(25.0);
  auto a = auftrag(e, "aus.mp4", "mp4");
  a.video = &p;
  transkodiere(a);
  AVRational r{};
  const auto t = zeiten(a.tmp, AVMEDIA_TYPE_VIDEO, &r);
  ASSERT_EQ(t.size(), 25u);
  for (std::size_t k = 0; k < t.size(); ++k) EXPECT_NEAR(t[k] * 25, static_cast<double>(k), 1e-6) << k;
  EXPECT_EQ(r.num * 1, 25 * r.den);
  ASSERT_FALSE(werte.empty());
  for (const double w : werte) EXPECT_LE(w, 0.999);
}

TEST_F(Neukodierer, FractionalRateIsExact) {
  const auto q = film("f2997.mkv", "30000/1001", 1.0);
  const auto e = konverter::erkennung::erkenne(q);
  const auto p = plan(30000.0 / 1001.0);
  auto a = auftrag(e, "aus.mkv", "matroska");
  a.video = &p;
  transkodiere(a);
  AVRational r{};
  const auto t = zeiten(a.tmp, AVMEDIA_TYPE_VIDEO, &r);
  EXPECT_EQ(r.num, 2997);
  EXPECT_EQ(r.den, 100);
  ASSERT_GE(t.size(), 29u);
  for (std::size_t k = 0; k < t.size(); ++k) EXPECT_NEAR(t[k], static_cast<double>(k) * 100 / 2997, 0.001) << k;
}

TEST_F(Neukodierer, FrameAlignedCutGivesTheNewDurationAndExactSound) {
  const auto q = film("schnitt.mkv", "25", 2.0);
  const auto e = konverter::erkennung::erkenne(q);
  const auto p = plan(25.0);
  auto a = auftrag(e, "aus.mkv", "matroska");
  a.video = &p;
  a.ton = TonZiel{"pcm_s16le", 48000, 1, std::nullopt};
  a.entfernen = schnitt::auf_bilder_runden({{0.51, 1.01}}, 25.0, e.dauer);
  ASSERT_EQ(a.entfernen, (schnitt::Bereiche{{0.52, 1.0}}));
  transkodiere(a);
  const double neu = schnitt::neue_dauer(2.0, a.entfernen);
  const auto bilder = zeiten(a.tmp, AVMEDIA_TYPE_VIDEO);
  EXPECT_NEAR(static_cast<double>(bilder.size()) / 25.0, neu, 1.0 / 25 + 1e-9);
  const auto ton = ton_lesen(a.tmp, 48000);
  EXPECT_EQ(ton.size(), 96000u - 23040u);
}

TEST_F(Neukodierer, LateSoundGetsLeadSilenceOnlyBesidePictures) {
  const auto q = film("spaet.mkv", "25", 1.0, "0.3");
  const auto e = konverter::erkennung::erkenne(q);
  const auto p = plan(25.0);
  auto a = auftrag(e, "mit_bild.mkv", "matroska");
  a.video = &p;
  a.ton = TonZiel{"pcm_s16le", 48000, 1, std::nullopt};
  transkodiere(a);
  const auto ton = ton_lesen(a.tmp, 48000);
  ASSERT_EQ(ton.size(), 14400u + 24000u);
  EXPECT_TRUE(std::all_of(ton.begin(), ton.begin() + 14400, [](float v) { return v == 0.0F; }));
  EXPECT_TRUE(std::any_of(ton.begin() + 14400, ton.begin() + 14500, [](float v) { return v != 0.0F; }));

  auto b = auftrag(e, "nur_ton.wav", "wav");
  b.ton = TonZiel{"pcm_s16le", 48000, 1, std::nullopt};
  transkodiere(b);
  EXPECT_EQ(ton_lesen(b.tmp, 48000).size(), 24000u);
}

TEST_F(Neukodierer, HooksSeeEveryChunkAndTheTailComesLast) {
  const auto q = film("hook.mkv", "25", 0.4);
  const auto e = konverter::erkennung::erkenne(q);
  const auto p = plan(25.0);
  auto a = auftrag(e, "aus.mkv", "matroska");
  a.video = &p;
  a.ton = TonZiel{"pcm_s16le", 16000, 2, std::nullopt};
  std::int64_t erwartet = 0;
  a.ton_hook = [&](Proben c, std::int64_t pos) {
    EXPECT_EQ(pos, erwartet);
    EXPECT_EQ(c.kanaele(), 2);
    erwartet += static_cast<std::int64_t>(c.laenge());
    for (int k = 0; k < 2; ++k) std::fill(c.zeile(k).begin(), c.zeile(k).end(), 0.25F);
    return c;
  };
  a.ton_ende = [] { return std::optional<Proben>(Proben(2, 1600, -0.5F)); };
  std::vector<double> bildzeiten;
  a.bild_hook = [&](std::uint8_t* rgb, int b, int h, int stride, double t) {
    EXPECT_EQ(b, 64);
    EXPECT_EQ(h, 48);
    EXPECT_GE(stride, 3 * 64);
    rgb[0] = 255;
    bildzeiten.push_back(t);
  };
  transkodiere(a);
  EXPECT_EQ(erwartet, 6400);
  ASSERT_EQ(bildzeiten.size(), 10u);
  EXPECT_NEAR(bildzeiten[3], 0.12, 1e-9);
  const auto ton = ton_lesen(a.tmp, 16000, 2);  // the left channel
  ASSERT_EQ(ton.size(), 8000u);
  EXPECT_NEAR(ton[100], 0.25F, 1e-3);
  EXPECT_NEAR(ton.back(), -0.5F, 1e-3);
}

TEST_F(Neukodierer, Refusals) {
  const auto q = film("r.mkv", "25", 0.2);
  const auto e = konverter::erkennung::erkenne(q);
  const auto p = plan(25.0);
  // Copying with a cut, a hook or a plan: refused before anything is opened.
  konverter::erkennung::Erkannt fehlt = e;
  fehlt.pfad = d / "gibt_es_nicht.mkv";
  for (int fall = 0; fall < 3; ++fall) {
    auto a = auftrag(fehlt, "x.mkv", "matroska");
    a.video_kopieren = true;
    if (fall == 0) a.entfernen = {{0.1, 0.2}};
    if (fall == 1) a.bild_hook = [](std::uint8_t*, int, int, int, double) {};
    if (fall == 2) a.video = &p;
    EXPECT_THROW(transkodiere(a), std::invalid_argument) << fall;
  }
  // A cut list that normalises to nothing does not block copying.
  auto kopie = auftrag(e, "kopie.mkv", "matroska");
  kopie.video_kopieren = true;
  kopie.entfernen = {{0.1, 0.10001}};
  EXPECT_NO_THROW(transkodiere(kopie));
  EXPECT_EQ(zeiten(kopie.tmp, AVMEDIA_TYPE_VIDEO).size(), 5u);

  auto code = [&](Auftrag a) {
    try {
      transkodiere(a);
    } catch (const KonverterFehler& k) {
      EXPECT_FALSE(fs::exists(a.tmp));
      return k.code;
    }
    return std::string();
  };
  const auto titelbild = proben::machen(d, "titel.mp3",
                                        {"-f", "lavfi", "-i", "sine=d=0.3", "-f", "lavfi", "-i", "color=s=32x32:d=1",
                                         "-frames:v", "1", "-map", "0", "-map", "1", "-c:a", "libmp3lame", "-c:v",
                                         "mjpeg", "-disposition:v", "attached_pic"});
  const auto et = konverter::erkennung::erkenne(titelbild);
  auto a1 = auftrag(et, "a1.mp4", "mp4");
  a1.video = &p;
  EXPECT_EQ(code(a1), "K-KEIN-BILD");
  const auto stumm = proben::machen(d, "stumm.mkv", {"-f", "lavfi", "-i", "testsrc=s=64x48:d=0.2", "-c:v", "mpeg4"});
  const auto es = konverter::erkennung::erkenne(stumm);
  auto a2 = auftrag(es, "a2.wav", "wav");
  a2.ton = TonZiel{"pcm_s16le", 48000, 1, std::nullopt};
  EXPECT_EQ(code(a2), "K-KEIN-TON");
  auto a3 = auftrag(e, "a3.wav", "wav");
  EXPECT_EQ(code(a3), "K-KEIN-TON");  // no sound asked for, no picture either
  auto a4 = auftrag(es, "a4.mkv", "matroska");
  a4.video = &p;
  a4.ton = TonZiel{"pcm_s16le", 48000, 1, std::nullopt};
  EXPECT_NO_THROW(transkodiere(a4));  // a picture without sound is fine
}

TEST_F(Neukodierer, CancelStaysACancel) {
  const auto q = film("c.mkv", "25", 0.5);
  const auto e = konverter::erkennung::erkenne(q);
  auto a = auftrag(e, "c.wav", "wav");
  a.ton = TonZiel{"pcm_s16le", 48000, 1, std::nullopt};
  int n = 0;
  a.ton_hook = [&](Proben c, std::int64_t) {
    if (++n == 2) abbruch.setzen();
    return c;
  };
  EXPECT_THROW(transkodiere(a), KonverterAbbruch);
}

TEST_F(Neukodierer, TheSeamUsesIt) {
  const auto q = film("s.mkv", "25", 0.4);
  const auto e = konverter::erkennung::erkenne(q);
  konverter::ziele_tonwerk::Transkodiere t;
  t.e = &e;
  t.tmp = d / "s.wav";
  t.container = "wav";
  konverter::ziele::TonPlan tp;
  tp.codec = "pcm_s16le";
  tp.abtastrate = 16000;
  tp.kanaele = 1;
  t.ton = tp;
  t.entfernen = {{0.1, 0.2}};
  t.abbruch = &abbruch;
  konverter::ziele_tonwerk::standard_dienste().transkodiere(t);
  EXPECT_EQ(ton_lesen(t.tmp, 16000).size(), 6400u - 1600u);
}

TEST(NeukodiererTakt, ProgressFadeLeadAndStart) {
  EXPECT_EQ(melde_wert(1.0, 0.0, 0.4, 1.0), std::nullopt);
  EXPECT_NEAR(*melde_wert(50.0, 10.0, 0.4, 1.0), 0.9994, 1e-12);
  EXPECT_DOUBLE_EQ(*melde_wert(-1.0, 10.0, 0.4, 1.0), 0.4);
  EXPECT_DOUBLE_EQ(*melde_wert(5.0, 10.0, 0.0, 1.0), 0.5);
  EXPECT_EQ(blende_fuer(15.0, 48000), 720);
  EXPECT_EQ(blende_fuer(15.0, 44100), 662);
  EXPECT_EQ(blende_fuer(15.0, 22050), 331);
  EXPECT_EQ(blende_fuer(0.0, 48000), 0);
  EXPECT_EQ(blende_fuer(-5.0, 48000), 0);
  EXPECT_EQ(blende_fuer(15.0, 0), 0);
  EXPECT_NEAR(ton_luecke({}, 0.3, 0.0, false), 0.3, 1e-12);
  EXPECT_NEAR(ton_luecke({{0.1, 0.2}}, 0.3, 0.0, false), 0.2, 1e-12);
  EXPECT_NEAR(ton_luecke({{0.1, 0.2}}, 1.2, 0.5, true), 1.2, 1e-12);
  EXPECT_DOUBLE_EQ(gemeinsamer_start(-5000, {0.5}), 0.0);
  EXPECT_DOUBLE_EQ(gemeinsamer_start(std::nullopt, {0.5, std::nullopt, 0.3}), 0.3);
  EXPECT_DOUBLE_EQ(gemeinsamer_start(std::nullopt, {}), 0.0);
  EXPECT_DOUBLE_EQ(gemeinsamer_start(1500000, {0.3}), 1.5);
}

}  // namespace
}  // namespace quorvel::tonwerk::pipeline
