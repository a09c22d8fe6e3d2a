#include "files/konverter/ziele.h"

#include <gtest/gtest.h>

namespace quorvel::konverter::ziele {
namespace {

Faehigkeiten x264() {
  Faehigkeiten f;
  f.h264 = "libx264";
  f.mpeg4 = f.vp9 = f.aac = f.opus = f.mp3 = f.flac = f.pcm = f.av_da = true;
  return f;
}

Erkannt video(int b = 1920, int h = 1080, double fps = 29.97, double dauer = 60, bool ton = true) {
  Erkannt e("v.mp4", Typ::VIDEO, "mp4", "MP4-Video");
  if (b) e.breite = b;
  if (h) e.hoehe = h;
  if (fps) e.fps = fps;
  if (dauer) e.dauer = dauer;
  e.hat_ton = ton;
  if (ton) e.kanaele = 2;
  return e;
}

Ziel ziel(const std::string& id) {
  Ziel z;
  z.id = id;
  return z;
}

Optionen opt(Qualitaet q, std::optional<double> mb = std::nullopt, std::optional<int> max_breite = std::nullopt) {
  Optionen o;
  o.qualitaet = q;
  o.zielgroesse_mb = mb;
  o.max_breite = max_breite;
  return o;
}

// The worked examples, left to right in IEEE double as the plans compute them.
TEST(VideoPlan, TheExamples) {
  using enum Qualitaet;
  Faehigkeiten openh264 = x264();
  openh264.h264 = "libopenh264";
  struct Fall {
    const char* name;
    Erkannt e;
    const char* id;
    Optionen o;
    Faehigkeiten f;
    int breite, hoehe;
    std::optional<int> crf;
    std::optional<std::int64_t> bit_rate;
    const char* preset;
    std::int64_t audio_bps;
  };
  const Fall faelle[] = {
      {"10 MB", video(), "mp4", opt(AUSGEWOGEN, 10), x264(), 1280, 720, std::nullopt, 1179189, "medium", 128000},
      {"no size", video(), "mp4", opt(AUSGEWOGEN), x264(), 1920, 1080, 23, std::nullopt, "medium", 128000},
      {"klein at best", video(), "klein", opt(BESTE), x264(), 1920, 1080, 23, std::nullopt, "medium", 128000},
      {"openh264", video(), "mp4", opt(KLEINSTE), openh264, 1280, 720, std::nullopt, 1519119, "", 80000},
      {"webm 2 MB", video(), "webm", opt(AUSGEWOGEN, 2), x264(), 426, 240, std::nullopt, 194771, "", 66666},
      {"0.5 MB floor", video(), "mp4", opt(AUSGEWOGEN, 0.5), x264(), 320, 180, std::nullopt, 60419, "medium", 32000},
      {"size without duration", video(1920, 1080, 29.97, 0), "mp4", opt(AUSGEWOGEN, 10), x264(), 1920, 1080, 23,
       std::nullopt, "medium", 128000},
      {"4k limited width", video(3840, 2160), "mp4", opt(BESTE, std::nullopt, 1280), x264(), 1280, 720, 18,
       std::nullopt, "slow", 192000},
      {"portrait", video(1080, 1920, 29.97, 60, false), "mp4", opt(KLEINSTE), x264(), 404, 720, 28, std::nullopt,
       "slow", 0},
      {"unknown size", video(0, 0, 0), "webm", opt(BESTE), x264(), 1280, 720, 24, std::nullopt, "", 160000},
  };
  for (const auto& f : faelle) {
    const VideoPlan p = video_plan(f.e, ziel(f.id), f.o, f.f);
    EXPECT_EQ(p.breite, f.breite) << f.name;
    EXPECT_EQ(p.hoehe, f.hoehe) << f.name;
    EXPECT_EQ(p.crf, f.crf) << f.name;
    EXPECT_EQ(p.bit_rate, f.bit_rate) << f.name;
    EXPECT_EQ(p.preset, f.preset) << f.name;
    EXPECT_EQ(p.audio_bps, f.audio_bps) << f.name;
  }
  EXPECT_EQ(video_plan(video(), ziel("mp4"), opt(AUSGEWOGEN, 10), x264()).zielbytes, 10000000);
  EXPECT_EQ(video_plan(video(1920, 1080, 120), ziel("mp4"), opt(AUSGEWOGEN), x264()).fps, 30.0);
  EXPECT_EQ(video_plan(video(1920, 1080, 0.5), ziel("mp4"), opt(AUSGEWOGEN), x264()).fps, 30.0);
}

TEST(TonPlan, TheExamples) {
  using enum Qualitaet;
  const auto ton = [](int rate, int kanaele, double dauer = 0) {
    Erkannt e("t.wav", Typ::AUDIO, "wav", "WAV-Audio");
    e.abtastrate = rate;
    e.kanaele = kanaele;
    e.hat_ton = true;
    if (dauer) e.dauer = dauer;
    return e;
  };
  struct Fall {
    Erkannt e;
    const char* id;
    Optionen o;
    const char* codec;
    std::optional<std::int64_t> bit_rate;
    int rate, kanaele;
  };
  const Fall faelle[] = {
      {ton(44100, 2), "m4a", opt(AUSGEWOGEN), "aac", 128000, 44100, 2},
      {ton(22050, 1), "mp3", opt(KLEINSTE), "libmp3lame", 57600, 44100, 1},
      {ton(44100, 6, 600), "ogg", opt(BESTE, 5), "libopus", 65359, 48000, 2},
      {ton(44100, 2, 60), "ogg", opt(KLEINSTE, 100), "libopus", 320000, 48000, 2},
      {ton(44100, 2, 600), "mp3", opt(AUSGEWOGEN, 1), "libmp3lame", 32000, 44100, 2},
      {ton(192000, 2), "flac", opt(AUSGEWOGEN), "flac", std::nullopt, 96000, 2},
  };
  for (const auto& f : faelle) {
    const TonPlan p = ton_plan(f.e, ziel(f.id), f.o, x264());
    EXPECT_EQ(p.codec, f.codec) << f.id;
    EXPECT_EQ(p.bit_rate, f.bit_rate) << f.id;
    EXPECT_EQ(p.abtastrate, f.rate) << f.id;
    EXPECT_EQ(p.kanaele, f.kanaele) << f.id;
  }
  EXPECT_EQ(ton_plan(ton(44100, 2), ziel("m4a"), opt(AUSGEWOGEN), x264()).container, "ipod");
  Faehigkeiten ohne_aac = x264();
  ohne_aac.aac = false;
  EXPECT_EQ(ton_plan(ton(44100, 2), ziel("klein"), opt(AUSGEWOGEN), x264()).format, "m4a");
  EXPECT_EQ(ton_plan(ton(44100, 2), ziel("klein"), opt(AUSGEWOGEN), ohne_aac).format, "mp3");
  ohne_aac.mp3 = false;
  EXPECT_EQ(ton_plan(ton(44100, 2), ziel("klein"), opt(AUSGEWOGEN), ohne_aac).format, "flac");
  EXPECT_THROW(ton_plan(ton(44100, 2), ziel("jpg"), opt(AUSGEWOGEN), x264()), std::invalid_argument);
}

TEST(Plaene, GifSizesEvenSizesAndSoundRates) {
  using enum Qualitaet;
  struct Fall {
    Erkannt e;
    Qualitaet q;
    int b, h;
    double fps;
  };
  for (const auto& f : {Fall{video(), AUSGEWOGEN, 420, 236, 10.0}, Fall{video(0, 0), AUSGEWOGEN, 420, 236, 10.0},
                        Fall{video(300, 201), BESTE, 300, 200, 12.0}, Fall{video(1080, 1920), KLEINSTE, 320, 568, 8.0}}) {
    const GifMasse g = gif_masse(f.e, f.q);
    EXPECT_EQ(g.breite, f.b);
    EXPECT_EQ(g.hoehe, f.h);
    EXPECT_EQ(g.fps, f.fps);
  }
  EXPECT_EQ(gerade(3.5), 4);
  EXPECT_EQ(gerade(2.5), 2);
  EXPECT_EQ(gerade(1.0), 2);
  EXPECT_EQ(gerade(0.4), 2);
  EXPECT_EQ(gerade(721.5), 722);
  EXPECT_EQ(gerade(722.5), 722);
  EXPECT_EQ(audio_bitrate_fuer("aac", KLEINSTE, 1), 48000);
  EXPECT_EQ(audio_bitrate_fuer("libopus", AUSGEWOGEN, 2, 1000000, 120.0), 32000);
}

TEST(Schaetzung, SizeTexts) {
  const std::pair<double, const char*> faelle[] = {
      {0, "1 B"},          {0.5, "1 B"},           {999.9, "999 B"},       {1000, "1,0 KB"},
      {9999, "10,0 KB"},   {10000, "10 KB"},       {999999, "999 KB"},     {1000000, "1,0 MB"},
      {1050000, "1,1 MB"}, {1250000, "1,2 MB"},    {12345678, "12,3 MB"},  {1000000000, "1000,0 MB"},
  };
  for (const auto& [b, text] : faelle) EXPECT_EQ(mb_text(b), text) << b;
}

TEST(Schaetzung, TheExamples) {
  using enum Qualitaet;
  const Faehigkeiten f = x264();
  struct Fall {
    const char* name;
    Schaetzung s;
    std::int64_t bytes, niedrig, hoch;
    const char* text;
  };
  Ziel mp4 = ziel("mp4");
  mp4.ausgabe_typ = Typ::VIDEO;
  mp4.zielgroesse_moeglich = mp4.qualitaet_moeglich = true;
  Ziel mp3 = ziel("mp3");
  mp3.ausgabe_typ = Typ::AUDIO;
  mp3.zielgroesse_moeglich = true;
  Ziel wav = ziel("wav");
  wav.ausgabe_typ = Typ::AUDIO;
  Ziel flac = ziel("flac");
  flac.ausgabe_typ = Typ::AUDIO;
  Ziel gif = ziel("gif");
  gif.ausgabe_typ = Typ::BILD;
  Erkannt ton("t.wav", Typ::AUDIO, "wav", "WAV-Audio");
  ton.dauer = 60;
  ton.abtastrate = 44100;
  ton.kanaele = 2;
  Erkannt bild("b.png", Typ::BILD, "png", "PNG-Bild");
  bild.groesse = 1000000;
  bild.breite = 100;
  bild.hoehe = 100;
  Erkannt dok("d.txt", Typ::DOKUMENT, "txt", "Textdatei");
  dok.groesse = 100000;
  const Fall faelle[] = {
      {"10 MB wished", schaetze(video(), mp4, opt(AUSGEWOGEN, 10), f), 9700000, 9215000, 10185000, "etwa 9,7 MB"},
      {"mp3 160k 60 s", schaetze(ton, mp3, opt(AUSGEWOGEN), f), 1224000, 1162800, 1285200, "etwa 1,2 MB"},
      {"wav", schaetze(ton, wav, opt(AUSGEWOGEN), f), 10584000, 10054800, 11113200, "etwa 10,6 MB"},
      {"flac", schaetze(ton, flac, opt(AUSGEWOGEN), f), 5821200, 3880800, 8731800, "ca. 5,8 MB"},
      {"crf video", schaetze(video(1280, 720, 30, 60), mp4, opt(AUSGEWOGEN), f), 12612096, 8408064, 18918144,
       "ca. 12,6 MB"},
      {"gif", schaetze(video(480, 270, 25, 10), gif, opt(BESTE), f), 5443200, 2177280, 13608000, "ca. 5,4 MB"},
      // 45 s count as 30: 30 x 12 x 480 x 270 x 0.35 lands just below 16,329,600.
      {"gif 45 s", schaetze(video(480, 270, 25, 45), gif, opt(BESTE), f), 16329599, 6531839, 40823997, "ca. 16,3 MB"},
      {"ico", schaetze(bild, ziel("ico"), opt(AUSGEWOGEN), f), 358800, 340860, 376740, "etwa 358 KB"},
      {"png to png", schaetze(bild, ziel("png"), opt(KLEINSTE), f), 700000, 500000, 979999, "ca. 700 KB"},
      {"docx", schaetze(dok, ziel("docx"), opt(AUSGEWOGEN), f), 61500, 30750, 123000, "ca. 61 KB"},
      {"html", schaetze(dok, ziel("html"), opt(AUSGEWOGEN), f), 101500, 50750, 203000, "ca. 101 KB"},
      {"no duration", schaetze(video(1920, 1080, 30, 0), mp4, opt(AUSGEWOGEN), f), 1, 0, 1, "ca. 1 B"},
  };
  for (const auto& c : faelle) {
    EXPECT_EQ(c.s.bytes, c.bytes) << c.name;
    EXPECT_EQ(c.s.niedrig, c.niedrig) << c.name;
    EXPECT_EQ(c.s.hoch, c.hoch) << c.name;
    EXPECT_EQ(c.s.text, c.text) << c.name;
    EXPECT_FALSE(c.s.gemessen);
  }
}

TEST(Schaetzung, TheSoundFloorSentence) {
  Ziel mp3 = ziel("mp3");
  mp3.ausgabe_typ = Typ::AUDIO;
  mp3.zielgroesse_moeglich = true;
  Erkannt lang("t.wav", Typ::AUDIO, "wav", "WAV-Audio");
  lang.dauer = 3600;
  lang.kanaele = 2;
  const Schaetzung s = schaetze(lang, mp3, opt(Qualitaet::AUSGEWOGEN, 1), x264());
  EXPECT_EQ(s.bytes, 14688000);
  EXPECT_EQ(s.text, "etwa 14,7 MB");
  EXPECT_EQ(s.hinweis.text(), "So klein geht dieses Format bei dieser Länge nicht. Die Datei wird etwa 14,7 MB groß.");
  EXPECT_EQ(s.hinweis.k(), "konv.h.tonUntergrenze");
  // At exactly 105 % of the wish: 32000 bit/s over 3600 s is 14,688,000 B.
  EXPECT_TRUE(zielgroesse_hinweis(lang, mp3, opt(Qualitaet::AUSGEWOGEN, 14688000 / 1.05 / 1e6), x264()).empty());
}

TEST(Schaetzung, PicturesAndTheLevelPreview) {
  const Faehigkeiten f = x264();
  Erkannt gross("b.jpg", Typ::BILD, "jpg", "JPG-Bild");
  gross.breite = 4000;
  gross.hoehe = 3000;
  Ziel webp = ziel("webp");
  webp.qualitaet_moeglich = true;
  // 2560 x 1920 at the smallest level, 1000 x 750 with a width limit.
  EXPECT_EQ(schaetze(gross, webp, opt(Qualitaet::KLEINSTE), f).bytes, static_cast<std::int64_t>(2560.0 * 1920 * 0.08));
  EXPECT_EQ(schaetze(gross, webp, opt(Qualitaet::BESTE, std::nullopt, 1000), f).bytes,
            static_cast<std::int64_t>(1000.0 * 750 * 0.28));
  Erkannt ohne("b.jpg", Typ::BILD, "jpg", "JPG-Bild");
  EXPECT_EQ(schaetze(ohne, webp, opt(Qualitaet::AUSGEWOGEN), f).text, "ca. 1 B");
  EXPECT_EQ(schaetze(ohne, ziel("pdf"), opt(Qualitaet::AUSGEWOGEN), f).text, "ca. 2,0 KB");
  Ziel klein = ziel("klein");
  klein.qualitaet_moeglich = true;
  klein.ausgabe_typ = Typ::VIDEO;
  const auto stufen = schaetze_stufen(video(), klein, {}, f);
  ASSERT_EQ(stufen.size(), 3u);
  EXPECT_EQ(stufen[0].first, "beste");
  EXPECT_EQ(stufen[2].first, "klein");
  EXPECT_EQ(stufen[0].second.bytes, stufen[1].second.bytes);
  EXPECT_TRUE(schaetze_stufen(video(), ziel("wav"), {}, f).empty());
  EXPECT_TRUE(schaetze_stufen(video(), klein, opt(Qualitaet::AUSGEWOGEN, 3), f).empty());
  klein.gruppe = "verstehen";
  EXPECT_TRUE(schaetze_stufen(video(), klein, {}, f).empty());
}

}  // namespace
}  // namespace quorvel::konverter::ziele
