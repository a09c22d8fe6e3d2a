#include "files/sprecher/ton.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/cancel_event.h"
#include "data_folders.h"
#include "files/sprecher/fehler.h"
#include "konverter_korpus.h"

namespace quorvel::sprecher::ton {
namespace {

namespace fs = std::filesystem;
using fehler::SprecherFehler;
using quorvel::testing::korpus::ffmpeg;

std::string sinus(double sekunden, int rate, int hz = 440) {
  return "sine=frequency=" + std::to_string(hz) + ":sample_rate=" + std::to_string(rate) +
         ":duration=" + std::to_string(sekunden);
}

std::string code_von(const fs::path& p, const core::CancelEvent* a = nullptr, const LadeOptionen& o = {}) {
  try {
    lade_16k(p, a, o);
  } catch (const SprecherFehler& f) {
    return f.code + (f.detail.empty() ? "" : "/" + f.detail);
  }
  return "ok";
}

// Fixtures written by FFmpeg itself, one folder for the suite.
class SprecherTon : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ordner = new fs::path(quorvel::testing::fresh_directory("sprecher-ton"));
    const fs::path& o = *ordner;
    ffmpeg({"-f", "lavfi", "-i", sinus(2, 44100), "-ac", "2", (o / "stereo.wav").string()});
    ffmpeg({"-f", "lavfi", "-i", sinus(60, 16000), "-ac", "1", (o / "minute.wav").string()});
    ffmpeg({"-f", "lavfi", "-i", "testsrc=size=32x32:rate=5:duration=1", "-f", "lavfi", "-i", sinus(1, 48000),
            "-c:v", "mpeg4", "-c:a", "aac", "-shortest", (o / "film.mp4").string()});
    ffmpeg({"-f", "lavfi", "-i", "testsrc=size=32x32:rate=5:duration=1", "-c:v", "mpeg4", (o / "stumm.mp4").string()});
    ffmpeg({"-f", "lavfi", "-i", sinus(1, 16000), "-f", "lavfi", "-i", sinus(3, 16000, 880), "-map", "0", "-map", "1",
            "-c:a", "pcm_s16le", (o / "zwei.mka").string()});
    // Without a header of its own an MP3's length is guessed from its first
    // frame's bit rate: a loud short start at 320 kbit/s and a long tail at
    // 32 kbit/s announce far less than they hold.
    for (const auto& [name, dauer, rate] : {std::tuple{"a.mp3", 0.5, "320k"}, std::tuple{"b.mp3", 10.0, "32k"}})
      ffmpeg({"-f", "lavfi", "-i", sinus(dauer, 16000), "-c:a", "libmp3lame", "-b:a", rate, "-write_xing", "0",
              "-id3v2_version", "0", (o / name).string()});
    std::ofstream kurz(o / "kurz.mp3", std::ios::binary);
    kurz << quorvel::testing::read_file(o / "a.mp3") << quorvel::testing::read_file(o / "b.mp3");
    kurz.close();
    // A WAV header with no data at all.
    std::string leer = std::string("RIFF") + std::string("\x24\0\0\0", 4) + "WAVEfmt " + std::string("\x10\0\0\0", 4) +
                       std::string("\x01\0\x01\0", 4) + std::string("\x80\x3e\0\0", 4) +
                       std::string("\x00\x7d\0\0", 4) + std::string("\x02\0\x10\0", 4) + "data" +
                       std::string("\0\0\0\0", 4);
    quorvel::testing::write_file(o / "leer.wav", leer);
  }
  static void TearDownTestSuite() { delete ordner; }
  static fs::path datei(const char* name) { return *ordner / name; }
  static fs::path* ordner;
};
fs::path* SprecherTon::ordner = nullptr;

TEST_F(SprecherTon, ReadsTheFirstAudioStreamAsSixteenKilohertzMono) {
  struct Fall {
    const char* name;
    double sekunden;
    std::size_t toleranz;  // a resampler's or codec's frames; the MP3 is two files' worth
  } faelle[] = {{"stereo.wav", 2, 64}, {"film.mp4", 1, 1100}, {"zwei.mka", 1, 64}, {"kurz.mp3", 10.5, 3500}};
  for (const auto& f : faelle) {
    const Ton t = lade_16k(datei(f.name));
    EXPECT_NEAR(static_cast<double>(t.size()), f.sekunden * RATE, static_cast<double>(f.toleranz)) << f.name;
    float spitze = 0;
    for (const float x : t.werte()) spitze = std::max(spitze, std::abs(x));
    EXPECT_GT(spitze, 0.05F) << f.name;
    EXPECT_LT(spitze, 1.01F) << f.name;
  }
}

TEST_F(SprecherTon, AnAnnouncedDurationGivesOneBlockFilledInPlace) {
  EXPECT_EQ(_erwartete_werte(60'000'000), 985'600U);
  EXPECT_EQ(_erwartete_werte(0), 0U);
  EXPECT_EQ(_erwartete_werte(-5), 0U);
  EXPECT_EQ(_erwartete_werte(10'800'000'001LL), 0U);
  EXPECT_EQ(_erwartete_werte(10'800'000'000LL), 174'544'000U);
  const Ton t = lade_16k(datei("minute.wav"));
  EXPECT_EQ(t.size(), 960'000U);
  EXPECT_EQ(t.kapazitaet(), 985'600U);
  // Announced far too short: the pieces are joined into one exact array.
  const Ton k = lade_16k(datei("kurz.mp3"));
  EXPECT_EQ(k.kapazitaet(), k.size());
}

TEST_F(SprecherTon, FailuresCarryTheirCodes) {
  core::CancelEvent gesetzt;
  gesetzt.set();
  EXPECT_EQ(code_von(datei("stumm.mp4")), "datei/keine_tonspur");
  // The stream test comes before the cancel flag.
  EXPECT_EQ(code_von(datei("stumm.mp4"), &gesetzt), "datei/keine_tonspur");
  EXPECT_EQ(code_von(datei("stereo.wav"), &gesetzt), "abgebrochen");
  EXPECT_EQ(code_von(datei("leer.wav")), "zu_kurz");
  const std::string fehlt = code_von(datei("fehlt.wav"));
  EXPECT_EQ(fehlt.rfind("datei/", 0), 0U) << fehlt;
  EXPECT_GT(fehlt.size(), std::string("datei/").size());
  quorvel::testing::write_file(datei("quatsch.wav"), "kein Ton");
  EXPECT_EQ(code_von(datei("quatsch.wav")).rfind("datei/", 0), 0U);
}

// The limit follows each decoded frame; what the resampler still gives at
// the end is not tested, so a result may pass the limit by that much.
TEST_F(SprecherTon, TheLengthLimitFollowsEachFrameButNotTheFlush) {
  const std::size_t ohne = lade_16k(datei("minute.wav")).size();
  LadeOptionen genau;
  genau.max_samples = ohne;
  EXPECT_EQ(code_von(datei("minute.wav"), nullptr, genau), "ok");
  genau.max_samples = ohne - 1;
  EXPECT_EQ(code_von(datei("minute.wav"), nullptr, genau), "zu_gross");

  const std::size_t stereo = lade_16k(datei("stereo.wav")).size();
  LadeOptionen knapp;
  knapp.max_samples = stereo - 1;
  const Ton t = lade_16k(datei("stereo.wav"), nullptr, knapp);
  EXPECT_EQ(t.size(), stereo);
  knapp.max_samples = RATE;
  EXPECT_EQ(code_von(datei("stereo.wav"), nullptr, knapp), "zu_gross");
}

}  // namespace
}  // namespace quorvel::sprecher::ton
