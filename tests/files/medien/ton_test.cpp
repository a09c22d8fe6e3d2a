#include "files/konverter/medien/medien.h"

#include <gtest/gtest.h>

#include "data_folders.h"
#include "proben.h"
#include "test_files.h"

namespace quorvel::konverter::medien {
namespace {

namespace fs = std::filesystem;
namespace proben = testing::medien_proben;

class Ton : public ::testing::Test {
 protected:
  fs::path d = testing::fresh_directory("ton");
  fehler::Abbruch abbruch;
  proben::Werte werte;
  ziele::Faehigkeiten f = ziele::faehigkeiten();
  static ziele::Ziel ziel(const char* id, bool nur_ton = false) {
    ziele::Ziel z;
    z.id = id;
    z.nur_ton = nur_ton;
    z.ausgabe_typ = erkennung::Typ::AUDIO;
    return z;
  }
};

TEST_F(Ton, EveryAudioTargetFromAVideosSound) {
  const auto quelle = proben::machen(d, "film.mkv",
                                     {"-f", "lavfi", "-i", "testsrc=s=64x48:r=25:d=1", "-f", "lavfi", "-i",
                                      "sine=sample_rate=44100:d=1", "-c:v", "mpeg4", "-c:a", "pcm_s16le"});
  const auto e = erkennung::erkenne(quelle);
  struct Fall {
    const char* id;
    const char* codec;
    int rate;
  };
  for (const auto& [id, codec, rate] : {Fall{"mp3", "mp3", 44100}, Fall{"m4a", "aac", 44100},
                                        Fall{"ogg", "opus", 48000}, Fall{"flac", "flac", 44100},
                                        Fall{"wav", "pcm_s16le", 44100}}) {
    werte.v.clear();
    const fs::path aus = d / (std::string("aus.") + id);
    EXPECT_TRUE(ton_umwandeln(e, ziel(id, true), {}, f, aus, werte.fortschritt(), abbruch).empty()) << id;
    const auto s = proben::stroeme(aus);
    ASSERT_EQ(s.size(), 1u) << id;
    EXPECT_EQ(s[0].codec, codec);
    EXPECT_EQ(s[0].rate, rate) << id;
    EXPECT_NEAR(proben::dauer(aus), 1.0, 0.1) << id;
    ASSERT_FALSE(werte.v.empty()) << id;
    EXPECT_LE(werte.v.back(), 0.999);
  }
}

TEST_F(Ton, NoSoundFailsBeforeAnythingIsWritten) {
  const auto stumm = proben::machen(d, "stumm.mkv", {"-f", "lavfi", "-i", "testsrc=s=64x48:d=0.3", "-c:v", "mpeg4"});
  try {
    ton_umwandeln(erkennung::erkenne(stumm), ziel("mp3", true), {}, f, d / "a.mp3", werte.fortschritt(), abbruch);
    FAIL();
  } catch (const fehler::KonverterFehler& e) {
    EXPECT_EQ(e.code, "K-KEIN-TON");
  }
  EXPECT_FALSE(fs::exists(d / "a.mp3"));
}

TEST_F(Ton, ATruncatedFileGetsOneHintAPieceNone) {
  const auto ganz = proben::machen(d, "ganz.m4a", {"-f", "lavfi", "-i", "sine=sample_rate=44100:d=10", "-c:a", "aac",
                                                   "-movflags", "+faststart"});
  const std::string bytes = testing::read_file(ganz);
  testing::write_file(d / "halb.m4a", bytes.substr(0, bytes.size() / 2));  // the index still promises 10 s
  const auto e = erkennung::erkenne(d / "halb.m4a");
  ASSERT_NEAR(e.dauer.value_or(0), 10.0, 0.1);
  auto h = ton_umwandeln(e, ziel("flac"), {}, f, d / "a.flac", werte.fortschritt(), abbruch);
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].k(), "konv.h.kuerzer");
  h = ton_umwandeln(e, ziel("flac"), {}, f, d / "b.flac", werte.fortschritt(), abbruch, 2.5, 1.0);
  EXPECT_TRUE(h.empty());
  EXPECT_NEAR(proben::dauer(d / "b.flac"), 1.0, 0.2);
}

}  // namespace
}  // namespace quorvel::konverter::medien
