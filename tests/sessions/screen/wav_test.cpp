#include <gtest/gtest.h>

#include "sessions/screen/bild_aufnahme_daza/wav.h"
#include "test_files.h"
#include "medien_hilfe.h"

namespace quorvel::bild_aufnahme_daza {
namespace {

using namespace testhilfe;

class WavTest : public MedienTest {
 protected:
  std::filesystem::path schreibe(const std::string& inhalt) {
    const auto p = datei("ton.wav");
    quorvel::testing::write_file(p, inhalt);
    return p;
  }
  std::string form(const std::string& id, const std::string& inhalt) {
    std::string s = id;
    le32(s, 0xFFFFFFFFu);
    return s + "WAVE" + inhalt;
  }
  static std::string bytes(int n) { return std::string(static_cast<std::size_t>(n), '\x01'); }
};

TEST_F(WavTest, Rf64TakesTheDataLengthFromDs64) {
  std::string ds64(8, '\0');
  le32(ds64, 12);
  le32(ds64, 0);
  ds64 += std::string(8, '\0');
  const auto p = schreibe(form("RF64", stueck("ds64", ds64, 24) + stueck("fmt ", fmt_koerper(2, 48000, 16), 16) +
                                           stueck("data", bytes(16), 0xFFFFFFFFu)));
  _GrosseWav w(p);
  EXPECT_EQ(w.getnchannels(), 2);
  EXPECT_EQ(w.getframerate(), 48000);
  EXPECT_EQ(w.readframes(100).size(), 12u);  // 3 frames of 4 bytes; the 4 beyond ds64's length stay unread
  EXPECT_TRUE(w.readframes(100).empty());
}

TEST_F(WavTest, RiffWithoutDs64ReadsToTheEndOfTheFile) {
  const auto p = schreibe(form("RIFF", stueck("fmt ", fmt_koerper(1, 16000, 16), 16) +
                                           stueck("data", bytes(10), 0xFFFFFFFFu)));
  _GrosseWav w(p);
  EXPECT_EQ(w.readframes(3).size(), 6u);
  EXPECT_EQ(w.readframes(3).size(), 4u);
  EXPECT_TRUE(w.readframes(3).empty());
}

TEST_F(WavTest, OddChunksAreSkippedWithTheirPadAndPartialFramesDropped) {
  // A 3-byte chunk with its pad byte, a long fmt body whose tail is not read,
  // then 7 bytes of stereo data: one whole frame and three stray bytes.
  const std::string langes_fmt = fmt_koerper(2, 48000, 16) + std::string(24, '\x7f');
  const auto p = schreibe(form("RIFF", stueck("LIST", std::string("abc\0", 4), 3) + stueck("fmt ", langes_fmt, 40) +
                                           stueck("data", bytes(7), 7)));
  _GrosseWav w(p);
  EXPECT_EQ(w.getnchannels(), 2);
  EXPECT_EQ(w.readframes(10).size(), 4u);
  EXPECT_TRUE(w.readframes(10).empty());
}

TEST_F(WavTest, BadFilesFailWithTheirText) {
  struct Fall {
    const char* was;
    std::string inhalt;
    const char* text;
  };
  const std::vector<Fall> faelle{
      {"no RIFF", "JUNK" + std::string(8, '\0'), "kein WAV"},
      {"no WAVE", "RIFF\0\0\0\0AVI " + stueck("data", "", 0), "kein WAV"},
      {"no data", form("RIFF", stueck("fmt ", fmt_koerper(1, 16000, 16), 16)), "kein Ton gefunden"},
      {"fmt after data", form("RIFF", stueck("data", bytes(4), 4) + stueck("fmt ", fmt_koerper(1, 16000, 16), 16)),
       "Ton muss 16 Bit sein"},
      {"24 bit", form("RIFF", stueck("fmt ", fmt_koerper(1, 16000, 24), 16) + stueck("data", bytes(6), 6)),
       "Ton muss 16 Bit sein"},
      {"frame size not channels x 2",
       form("RIFF", stueck("fmt ", fmt_koerper(2, 16000, 16, 2), 16) + stueck("data", bytes(4), 4)),
       "Ton muss 16 Bit sein"},
      {"short fmt", form("RIFF", stueck("fmt ", bytes(12), 12) + stueck("data", bytes(4), 4)), "WAV-Kopf zu kurz"},
      {"short ds64", form("RF64", stueck("ds64", bytes(8), 8) + stueck("data", bytes(4), 0xFFFFFFFFu)),
       "WAV-Kopf zu kurz"},
  };
  for (const auto& f : faelle) {
    const auto p = schreibe(f.inhalt);
    try {
      _GrosseWav w(p);
      ADD_FAILURE() << f.was << ": opened";
    } catch (const FormatFehler& e) {
      EXPECT_STREQ(e.what(), f.text) << f.was;
    }
  }
}

TEST_F(WavTest, AMissingFileIsNoFormatError) {
  EXPECT_THROW(_oeffne_wav(datei("fehlt.wav")), std::system_error);
}

}  // namespace
}  // namespace quorvel::bild_aufnahme_daza
