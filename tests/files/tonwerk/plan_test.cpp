#include "files/tonwerk/plan.h"

#include "files/konverter/erkennung.h"

#include <gtest/gtest.h>

namespace quorvel::tonwerk::plan {
namespace {

namespace ziele = konverter::ziele;
using konverter::erkennung::Erkannt;
using konverter::erkennung::Typ;

ziele::Faehigkeiten alle() {
  ziele::Faehigkeiten f;
  f.h264 = "libx264";
  f.mpeg4 = f.aac = f.opus = f.mp3 = f.flac = f.pcm = f.av_da = true;
  return f;
}

Erkannt ton(const std::string& format, std::optional<std::int64_t> bps = std::nullopt) {
  Erkannt e("/x/a." + format, Typ::AUDIO, format, "a");
  e.hat_ton = true;
  e.abtastrate = 44100;
  e.kanaele = 2;
  e.audio_bitrate = bps;
  e.dauer = 10.0;
  return e;
}

Erkannt film(const std::string& format, const std::string& codec, bool mit_ton = true, int rate = 44100,
             int kanaele = 2) {
  Erkannt e("/x/v." + format, Typ::VIDEO, format, "v");
  e.video_codec = codec;
  e.hat_ton = mit_ton;
  if (mit_ton) {
    e.abtastrate = rate;
    e.kanaele = kanaele;
  }
  e.breite = 640;
  e.hoehe = 360;
  e.fps = 25.0;
  e.dauer = 10.0;
  return e;
}

TEST(Werkplan, SoundKeepsItsFormatOrFallsBackInOrder) {
  struct Fall {
    std::string format;
    std::function<void(ziele::Faehigkeiten&)> ohne;
    std::string endung, container, codec;
  };
  const Fall faelle[] = {
      {"aiff", {}, ".wav", "wav", "pcm_s16le"},
      {"wma", {}, ".m4a", "ipod", "aac"},
      {"aac", {}, ".m4a", "ipod", "aac"},
      {"flac", {}, ".flac", "flac", "flac"},
      {"ape", {}, ".m4a", "ipod", "aac"},
      {"ogg", [](auto& f) { f.opus = false; }, ".m4a", "ipod", "aac"},
      {"mp3", [](auto& f) { f.mp3 = false; }, ".m4a", "ipod", "aac"},
      {"mp3", [](auto& f) { f.mp3 = f.aac = false; }, ".flac", "flac", "flac"},
      {"ogg", [](auto& f) { f.opus = f.aac = f.mp3 = f.flac = f.pcm = false; }, ".wav", "wav", "pcm_s16le"},
  };
  for (const auto& fall : faelle) {
    auto f = alle();
    if (fall.ohne) fall.ohne(f);
    const auto p = plan_fuer(ton(fall.format), f, {});
    ASSERT_TRUE(p) << fall.format;
    EXPECT_EQ(p->endung, fall.endung) << fall.format;
    EXPECT_EQ(p->container, fall.container) << fall.format;
    ASSERT_TRUE(p->ton);
    EXPECT_EQ(p->ton->codec, fall.codec) << fall.format;
    EXPECT_FALSE(p->video);
    EXPECT_FALSE(p->kopie);
    EXPECT_EQ(plan_fuer(ton(fall.format), f, {}, true), p);  // keeping the picture changes nothing for sound
  }
}

TEST(Werkplan, SourceBitRateOnlyRaisesUpTo256k) {
  const auto planned = plan_fuer(ton("mp3"), alle(), {})->ton->bps;
  ASSERT_TRUE(planned);
  EXPECT_EQ(plan_fuer(ton("mp3", 320000), alle(), {})->ton->bps, std::max<std::int64_t>(*planned, 256000));
  EXPECT_EQ(plan_fuer(ton("mp3", 96000), alle(), {})->ton->bps, planned);
  EXPECT_EQ(plan_fuer(ton("flac", 900000), alle(), {})->ton->bps, std::nullopt);
  EXPECT_EQ(plan_fuer(ton("wav", 1411000), alle(), {})->ton->bps, std::nullopt);
}

TEST(Werkplan, KeptPictureIsCopiedWhereTheContainerTakesIt) {
  struct Fall {
    Erkannt e;
    std::string endung, container, ton_codec;
    int rate;
    std::int64_t bps;
  };
  const Fall faelle[] = {
      {film("mov", "h264"), ".mp4", "mp4", "aac", 44100, 128000},
      {film("webm", "vp8"), ".webm", "webm", "libopus", 48000, 112000},
      {film("webm", "vp8", true, 44100, 1), ".webm", "webm", "libopus", 48000, 67200},
      {film("mkv", "theora"), ".mkv", "matroska", "aac", 44100, 128000},
      {film("mkv", "h264", true, 96000, 6), ".mkv", "matroska", "aac", 48000, 128000},
  };
  for (const auto& f : faelle) {
    const auto p = plan_fuer(f.e, alle(), {}, true);
    ASSERT_TRUE(p) << f.e.format;
    EXPECT_TRUE(p->kopie);
    EXPECT_FALSE(p->video);
    EXPECT_EQ(p->endung, f.endung);
    EXPECT_EQ(p->container, f.container);
    ASSERT_TRUE(p->ton);
    EXPECT_EQ(p->ton->codec, f.ton_codec);
    EXPECT_EQ(p->ton->rate, f.rate);
    EXPECT_LE(p->ton->kanaele, 2);
    EXPECT_EQ(p->ton->bps, f.bps) << f.e.format;
  }
  auto hoch = film("mov", "h264");
  hoch.audio_bitrate = 320000;
  EXPECT_EQ(plan_fuer(hoch, alle(), {}, true)->ton->bps, 256000);
  // Without sound the copy needs no sound encoder at all.
  ziele::Faehigkeiten nichts;
  const auto stumm = plan_fuer(film("mp4", "h264", false), nichts, {}, true);
  ASSERT_TRUE(stumm);
  EXPECT_TRUE(stumm->kopie);
  EXPECT_FALSE(stumm->ton);
}

TEST(Werkplan, OtherwiseReencodedToMp4OrNothing) {
  struct Fall {
    Erkannt e;
    bool behalten;
    std::function<void(ziele::Faehigkeiten&)> ohne;
    bool plan;
  };
  const Fall faelle[] = {
      {film("mp4", "vp8"), true, {}, true},
      {film("webm", "vp9"), true, [](auto& f) { f.opus = false; }, true},
      {film("avi", "mpeg4"), true, {}, true},
      {film("mp4", ""), true, {}, true},
      {film("mp4", "h264"), false, {}, true},
      {film("mp4", "h264", false), false, [](auto& f) { f.aac = false; }, false},
      {film("mp4", "h264"), false, [](auto& f) { f.h264.clear(), f.mpeg4 = false; }, false},
      {film("mp4", "h264"), false, [](auto& f) { f.h264.clear(); }, true},
  };
  for (const auto& f : faelle) {
    auto fa = alle();
    if (f.ohne) f.ohne(fa);
    const auto p = plan_fuer(f.e, fa, {}, f.behalten);
    ASSERT_EQ(p.has_value(), f.plan) << f.e.format << " " << f.e.video_codec;
    if (!p) continue;
    EXPECT_FALSE(p->kopie);
    EXPECT_EQ(p->endung, ".mp4");
    ASSERT_TRUE(p->video);
    EXPECT_EQ(p->container, p->video->container);
    EXPECT_EQ(p->ton.has_value(), f.e.hat_ton);
  }
  const auto sechs = plan_fuer(film("avi", "mpeg4", true, 96000, 6), alle(), {});
  ASSERT_TRUE(sechs && sechs->ton);
  EXPECT_EQ(sechs->ton->kanaele, 2);
  EXPECT_EQ(sechs->ton->rate, 48000);
  EXPECT_EQ(sechs->ton->codec, "aac");
}

TEST(Werkplan, NeitherSoundNorVideoGetsNone) {
  for (const Typ t : {Typ::BILD, Typ::DOKUMENT, Typ::UNBEKANNT}) {
    Erkannt e("/x/a", t, "png", "a");
    EXPECT_FALSE(plan_fuer(e, alle(), {}));
    EXPECT_FALSE(plan_fuer(e, alle(), {}, true));
  }
}

}  // namespace
}  // namespace quorvel::tonwerk::plan
