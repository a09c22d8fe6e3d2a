#include "phone/dekoder/dekoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "data_folders.h"
#include "platform/process.h"
#include "test_files.h"

namespace quorvel::handy::dekoder {
namespace {
namespace fs = std::filesystem;

// Fixtures made at test time: a spoken clip from espeak-ng, recoded by the
// ffmpeg program into the forms phones send.
class Dekoder : public testing::DataFolderTest {
 protected:
  static void lauf(const std::string& programm, std::vector<std::string> args) {
    platform::ProcessRequest r;
    r.program = programm;
    r.arguments = std::move(args);
    r.timeout = std::chrono::minutes(2);
    const auto aus = platform::run_process(r);
    ASSERT_TRUE(aus.ok() && aus.value.exit_code == 0) << programm << ": " << aus.value.err;
  }
  fs::path ffmpeg(const std::string& name, std::vector<std::string> args) {
    const fs::path ziel = work() / name;
    std::vector<std::string> a = {"-hide_banner", "-loglevel", "error", "-y"};
    a.insert(a.end(), args.begin(), args.end());
    a.push_back(ziel.string());
    lauf("ffmpeg", a);
    return ziel;
  }
  fs::path sprache() {
    const fs::path p = work() / "sprache.wav";
    if (!fs::exists(p)) lauf("espeak-ng", {"-w", p.string(), "Hallo, dies ist eine Notiz vom Handy."});
    return p;
  }
  // Seconds of a file by its own samples (espeak-ng writes 22050 Hz).
  double sekunden_der_sprache() { return static_cast<double>(fs::file_size(sprache()) - 44) / 2 / 22050; }

  static std::string fehler_von(const fs::path& p, double max = MAX_SEKUNDEN) {
    try {
      dekodiere(p, max);
    } catch (const DekoderFehler& e) {
      return e.what();
    }
    return "kein Fehler";
  }
};

TEST_F(Dekoder, PhoneFormatsBecomeMonoAt16kHz) {
  const double sekunden = sekunden_der_sprache();
  struct Fall {
    std::string name;
    std::vector<std::string> args;
  };
  const Fall faelle[] = {
      {"aac.m4a", {"-i", sprache().string(), "-ac", "2", "-ar", "44100", "-c:a", "aac"}},
      {"opus.ogg", {"-i", sprache().string(), "-c:a", "libopus"}},
      {"pcm.wav", {"-i", sprache().string()}},
      // A video stream first: only the first audio stream is decoded.
      {"video_zuerst.mp4",
       {"-f", "lavfi", "-i", "testsrc=size=64x64:rate=5:duration=" + std::to_string(sekunden), "-i",
        sprache().string(), "-map", "0:v", "-map", "1:a", "-c:v", "mpeg4", "-c:a", "aac"}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    const auto ton = dekodiere(ffmpeg(f.name, f.args));
    // Codec priming and padding add or take a few frames at most.
    EXPECT_NEAR(static_cast<double>(ton.size()), sekunden * ZIEL_RATE, 0.08 * ZIEL_RATE);
    float spitze = 0;
    for (float x : ton) {
      ASSERT_TRUE(std::isfinite(x));
      spitze = std::max(spitze, std::abs(x));
    }
    EXPECT_GT(spitze, 0.05f);
  }
}

TEST_F(Dekoder, RefusesWithASentenceTheUserCanRead) {
  fs::create_directories(work() / "ordner");
  testing::write_file(work() / "leer.m4a", "");
  testing::write_file(work() / "muell.m4a", std::string(4096, '\x5a'));
  const fs::path nur_bild = ffmpeg("bild.mp4", {"-f", "lavfi", "-i", "testsrc=size=64x64:rate=5:duration=1", "-c:v",
                                                "mpeg4"});
  // Twenty-five minutes declared in an ogg container, cheap to make as FLAC.
  const fs::path lang = ffmpeg("lang.ogg", {"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", "1500", "-c:a",
                                            "flac"});
  const fs::path stumm = ffmpeg("stumm.wav", {"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", "0"});
  EXPECT_EQ(fehler_von(work() / "fehlt.m4a"), "Tondatei fehlt");
  EXPECT_EQ(fehler_von(work() / "ordner"), "Tondatei fehlt");
  EXPECT_EQ(fehler_von(work() / "leer.m4a"), "Tondatei ist leer");
  EXPECT_EQ(fehler_von(work() / "muell.m4a").rfind("Tondatei ist beschädigt oder unbekannt (", 0), 0u);
  EXPECT_EQ(fehler_von(nur_bild), "Datei enthält keinen Ton");
  EXPECT_EQ(fehler_von(lang), "Notiz ist länger als 20 Minuten");
  EXPECT_EQ(fehler_von(lang, 1498), "Notiz ist länger als 24 Minuten");
  // Within the declared tolerance the samples hold the limit all the same.
  EXPECT_EQ(fehler_von(lang, 1499), "Notiz ist länger als 24 Minuten");
  const std::string still = fehler_von(stumm);
  EXPECT_TRUE(still == "Tondatei enthält keinen hörbaren Ton" || still.rfind("Tondatei ist beschädigt", 0) == 0)
      << still;
  EXPECT_EQ(zu_lang(90), "Notiz ist länger als 1 Minuten");
  EXPECT_EQ(testing::read_file(work() / "muell.m4a"), std::string(4096, '\x5a'));
}

TEST_F(Dekoder, AContainerThatDeclaresNoLengthIsHeldToTheLimitBySamples) {
  // Matroska written to a pipe carries no duration.
  const fs::path p = work() / "ohne_dauer.mka";
  {
    platform::ProcessRequest r;
    r.program = "sh";
    r.arguments = {"-c", "ffmpeg -hide_banner -loglevel error -f lavfi -i sine=duration=5:sample_rate=16000 "
                         "-f matroska pipe:1 > '" + p.string() + "'"};
    r.timeout = std::chrono::minutes(2);
    ASSERT_EQ(platform::run_process(r).value.exit_code, 0);
  }
  EXPECT_EQ(fehler_von(p, 2), "Notiz ist länger als 0 Minuten");
  EXPECT_NEAR(static_cast<double>(dekodiere(p, 6).size()), 5.0 * ZIEL_RATE, 0.05 * ZIEL_RATE);
}

TEST_F(Dekoder, NonFiniteSamplesBecomeZeroAndOthersStayUnclipped) {
  const std::vector<float> werte = {0.5f, std::numeric_limits<float>::quiet_NaN(),
                                    std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                    -0.25f, 2.0f};
  std::string wav = "RIFF";
  auto u32 = [&](std::uint32_t v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
  const auto bytes = static_cast<std::uint32_t>(werte.size() * 4);
  u32(36 + bytes);
  wav += "WAVEfmt ";
  u32(16);
  u16(3);  // IEEE float
  u16(1);
  u32(ZIEL_RATE);
  u32(ZIEL_RATE * 4);
  u16(4);
  u16(32);
  wav += "data";
  u32(bytes);
  wav.append(reinterpret_cast<const char*>(werte.data()), bytes);
  testing::write_file(work() / "float.wav", wav);
  EXPECT_EQ(dekodiere(work() / "float.wav"), (std::vector<float>{0.5f, 0, 0, 0, -0.25f, 2.0f}));
}

}  // namespace
}  // namespace quorvel::handy::dekoder
