// The workshop's subtitle and cut jobs on the real engines: the subtitle
// painter and the re-encoder behind the seam's standard forms, on files
// the ffmpeg program makes here.
#include "files/konverter/ziele_tonwerk/dienste.h"
#include "files/konverter/ziele_tonwerk/ziele_tonwerk.h"
#include "files/tonwerk/audio.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "../medien/proben.h"
#include "data_folders.h"
#include "test_files.h"

namespace quorvel::konverter::ziele_tonwerk {
namespace {

namespace fs = std::filesystem;
namespace proben = testing::medien_proben;
using J = nlohmann::ordered_json;

class TonwerkEcht : public ::testing::Test {
 protected:
  void SetUp() override { dienste_setzen(std::nullopt); }
  std::vector<texte::T> lauf(const char* id, const fs::path& quelle, J extra, const fs::path& teil) {
    const erkennung::Erkannt e = proben::erkannt(quelle);
    ziele::Optionen o;
    o.extra = std::move(extra);
    ziele::Ziel z;
    z.id = id;
    return (*arbeiter(id))(e, z, o, ziele::faehigkeiten(), teil, {}, fehler::Abbruch());
  }
  // The brightest grey value of the output's picture at `t` seconds.
  int hellstes(const fs::path& film, const std::string& t) {
    const fs::path roh = proben::machen(d, "bild-" + t + ".gray",
                                        {"-ss", t, "-i", film.string(), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt",
                                         "gray"});
    const std::string b = testing::read_file(roh);
    int h = 0;
    for (const char c : b) h = std::max(h, static_cast<int>(static_cast<unsigned char>(c)));
    return b.empty() ? -1 : h;
  }
  fs::path d = testing::fresh_directory("tonwerk_echt");
};

// Burnt in on a black film: the cue's text shows while the cue runs and
// nowhere else.
TEST_F(TonwerkEcht, SubtitlesAreBurntIntoThePicturesOfTheirTime) {
  const fs::path film = proben::machen(d, "film.mp4",
                                       {"-f", "lavfi", "-i", "color=c=black:s=320x180:r=25:d=3", "-f", "lavfi", "-i",
                                        "sine=sample_rate=48000:d=3", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a",
                                        "aac", "-shortest"});
  const fs::path teil = d / "aus.mp4";
  lauf("untertitel", film, J{{"cues", J::array({J{{"start", 1.0}, {"ende", 2.0}, {"text", "Hallo Welt"}}})}}, teil);
  ASSERT_TRUE(fs::exists(teil));
  EXPECT_LT(hellstes(teil, "0.4"), 40) << "no text before the cue";
  EXPECT_GT(hellstes(teil, "1.5"), 150) << "the cue's text while it runs";
  EXPECT_LT(hellstes(teil, "2.6"), 40) << "none after it";
}

// Fifteen seconds cut out of a minute of WAV leave 45 s, to within one of
// the encoder's frames.
TEST_F(TonwerkEcht, ACutOfAMinuteOfWavIsExactToOneFrame) {
  const fs::path ton = proben::machen(d, "ton.wav", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:d=60",
                                                     "-c:a", "pcm_s16le"});
  const fs::path teil = d / "aus.wav";
  const auto hinweise = lauf("schnitt", ton, J{{"entfernen", J::array({J::array({10, 25})})}}, teil);
  ASSERT_EQ(hinweise.size(), 1u);
  tonwerk::audio::StromLeser l(teil, 44100, 1);
  std::size_t n = 0;
  while (auto s = l.naechstes()) n += s->zeile(0).size();
  const double erwartet = 45.0 * 44100;
  EXPECT_NEAR(static_cast<double>(n), erwartet, 1024.0);
}

}  // namespace
}  // namespace quorvel::konverter::ziele_tonwerk
