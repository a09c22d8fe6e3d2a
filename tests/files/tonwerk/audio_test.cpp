#include "files/tonwerk/audio.h"

#include "files/konverter/fehler.h"
#include "files/konverter/ziele_tonwerk/dienste.h"

#include <gtest/gtest.h>

#include "../medien/proben.h"
#include "data_folders.h"

namespace quorvel::tonwerk::audio {
namespace {

namespace fs = std::filesystem;
namespace proben = testing::medien_proben;
using konverter::fehler::Abbruch;
using konverter::fehler::KonverterAbbruch;

class StromLesen : public ::testing::Test {
 protected:
  fs::path d = testing::fresh_directory("tonwerk_lesen");

  fs::path wav(const std::string& name, double sekunden, int rate, int kanaele) {
    return proben::machen(d, name,
                          {"-f", "lavfi", "-i",
                           "sine=frequency=440:sample_rate=" + std::to_string(rate) + ":d=" + std::to_string(sekunden),
                           "-ac", std::to_string(kanaele), "-c:a", "pcm_s16le"});
  }
  static std::vector<Proben> alle(StromLeser& l) {
    std::vector<Proben> aus;
    while (auto p = l.naechstes()) aus.push_back(std::move(*p));
    return aus;
  }
};

TEST_F(StromLesen, ShortFileIsOnePieceWithAllSamples) {
  const auto p = wav("kurz.wav", 5, 48000, 1);
  StromLeser l(p, 48000, 1);
  const auto stuecke = alle(l);
  ASSERT_EQ(stuecke.size(), 1u);
  EXPECT_EQ(stuecke[0].laenge(), 240000u);
  EXPECT_EQ(stuecke[0].kanaele(), 1);
  EXPECT_FALSE(l.offen());
  EXPECT_FALSE(l.naechstes());
}

TEST_F(StromLesen, LongFileInPiecesOfAtLeastTheThreshold) {
  const auto p = wav("lang.wav", 6.5, 48000, 2);
  StromLeser::Optionen o;
  o.chunk_s = 2.0;
  StromLeser l(p, 48000, 2, o);
  const auto stuecke = alle(l);
  ASSERT_EQ(stuecke.size(), 4u);
  std::size_t summe = 0;
  for (std::size_t i = 0; i < stuecke.size(); ++i) {
    EXPECT_EQ(stuecke[i].kanaele(), 2);
    if (i + 1 < stuecke.size()) {
      EXPECT_GE(stuecke[i].laenge(), 96000u);
    }
    summe += stuecke[i].laenge();
  }
  EXPECT_LT(stuecke.back().laenge(), 96000u);
  EXPECT_EQ(summe, 312000u);
}

TEST_F(StromLesen, ChannelLayoutOfThePieces) {
  const auto stereo = wav("stereo.wav", 0.5, 16000, 2);
  const auto mono = wav("mono.wav", 0.5, 16000, 1);
  struct Fall {
    fs::path p;
    int kanaele, zeilen;
  };
  for (const Fall& f : {Fall{stereo, 1, 1}, Fall{stereo, 6, 2}, Fall{mono, 2, 2}, Fall{stereo, 0, 1}}) {
    StromLeser l(f.p, 16000, f.kanaele);
    const auto s = l.naechstes();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kanaele(), f.zeilen) << f.kanaele;
    EXPECT_EQ(s->laenge(), 8000u);
  }
}

TEST_F(StromLesen, ResamplesToTheRequestedRate) {
  const auto p = wav("rate.wav", 1.0, 44100, 1);
  StromLeser l(p, 16000, 1);
  std::size_t n = 0;
  while (auto s = l.naechstes()) n += s->laenge();
  EXPECT_NEAR(static_cast<double>(n), 16000.0, 2.0);
}

TEST_F(StromLesen, FirstAudioStreamAfterAVideoStream) {
  const auto p = proben::machen(d, "film.mkv",
                                {"-f", "lavfi", "-i", "testsrc=s=64x48:r=25:d=1", "-f", "lavfi", "-i",
                                 "sine=sample_rate=16000:d=1", "-map", "0:v", "-map", "1:a", "-c:v", "mpeg4", "-c:a",
                                 "pcm_s16le"});
  StromLeser l(p, 16000, 1);
  const auto s = l.naechstes();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->laenge(), 16000u);
}

TEST_F(StromLesen, NoAudioStreamGivesNoPieceAndNoError) {
  const auto stumm = proben::machen(d, "stumm.mkv", {"-f", "lavfi", "-i", "testsrc=s=64x48:d=0.3", "-c:v", "mpeg4"});
  StromLeser l(stumm, 16000, 1);
  EXPECT_FALSE(l.naechstes());
  EXPECT_FALSE(l.offen());
}

TEST_F(StromLesen, MissingFileFailsAtTheFirstRequest) {
  StromLeser l(d / "fehlt.wav", 16000, 1);
  EXPECT_THROW(l.naechstes(), std::exception);
  EXPECT_FALSE(l.offen());
  EXPECT_FALSE(l.naechstes());
}

TEST_F(StromLesen, TooSmallPieceSizeIsRefused) {
  StromLeser::Optionen o;
  o.chunk_s = 0.00001;
  EXPECT_THROW(StromLeser(d / "x.wav", 16000, 1, o), std::invalid_argument);
  o.chunk_s = std::nan("");
  EXPECT_THROW(StromLeser(d / "x.wav", 16000, 1, o), std::invalid_argument);
}

TEST_F(StromLesen, CancelClosesTheInput) {
  const auto p = wav("abbruch.wav", 3, 16000, 1);
  Abbruch abbruch;
  StromLeser::Optionen o;
  o.abbruch = &abbruch;
  o.chunk_s = 1.0;
  StromLeser l(p, 16000, 1, o);
  ASSERT_TRUE(l.naechstes());
  EXPECT_TRUE(l.offen());
  abbruch.setzen();
  EXPECT_THROW(l.naechstes(), KonverterAbbruch);
  EXPECT_FALSE(l.offen());
}

TEST_F(StromLesen, ProgressOnlyWithADurationAndNeverAboveOne) {
  const auto p = wav("fortschritt.wav", 2, 16000, 1);
  for (const std::optional<double> dauer : {std::optional<double>(), std::optional<double>(0.0)}) {
    int aufrufe = 0;
    StromLeser::Optionen o;
    o.dauer = dauer;
    o.fortschritt = [&](double) { ++aufrufe; };
    StromLeser l(p, 16000, 1, o);
    alle(l);
    EXPECT_EQ(aufrufe, 0);
  }
  std::vector<double> werte;
  StromLeser::Optionen o;
  o.dauer = 1.0;  // shorter than the file
  o.fortschritt = [&](double x) { werte.push_back(x); };
  StromLeser l(p, 16000, 1, o);
  alle(l);
  ASSERT_FALSE(werte.empty());
  EXPECT_TRUE(std::is_sorted(werte.begin(), werte.end()));
  EXPECT_DOUBLE_EQ(werte.back(), 1.0);
  for (const double x : werte) EXPECT_LE(x, 1.0);
}

// The speech writer, on blocks pulled from a list.
class Liste : public konverter::ziele_tonwerk::Sprachstrom {
 public:
  explicit Liste(std::vector<std::vector<float>> b) : b_(std::move(b)) {}
  std::optional<std::vector<float>> naechstes() override {
    if (i_ >= b_.size()) return std::nullopt;
    if (nach_ && i_ == 1) nach_();
    return b_[i_++];
  }
  std::function<void()> nach_;

 private:
  std::vector<std::vector<float>> b_;
  std::size_t i_ = 0;
};

TEST_F(StromLesen, WriterCountsEveryInputSampleAndWritesMonoAac) {
  std::vector<std::vector<float>> bloecke;
  for (const std::size_t n : {1u, 1000u, 0u, 44100u}) bloecke.emplace_back(n, 0.1F);
  Liste strom(bloecke);
  Abbruch abbruch;
  const auto ziel = d / "sprache.m4a";
  EXPECT_EQ(konverter::ziele_tonwerk::schreibe_strom(ziel, strom, 24000, "m4a", abbruch), 45101);
  const auto s = proben::stroeme(ziel);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].codec, "aac");
  EXPECT_EQ(s[0].rate, 44100);
  EXPECT_EQ(s[0].kanaele, 1);
  // Read back through the reader: 45101 samples at 24 kHz are about 1.88 s.
  StromLeser l(ziel, 24000, 1);
  std::size_t n = 0;
  while (auto p = l.naechstes()) n += p->laenge();
  EXPECT_NEAR(static_cast<double>(n), 45101.0, 2400.0);

  Liste leer(std::vector<std::vector<float>>(2));
  EXPECT_EQ(konverter::ziele_tonwerk::schreibe_strom(d / "leer.mp3", leer, 24000, "mp3", abbruch), 0);
}

TEST_F(StromLesen, WriterRefusesAnUnknownFormatBeforeAnyFile) {
  Liste strom(std::vector<std::vector<float>>{std::vector<float>{0.1F}});
  Abbruch abbruch;
  EXPECT_THROW(konverter::ziele_tonwerk::schreibe_strom(d / "x.wav", strom, 24000, "wav", abbruch),
               std::invalid_argument);
  EXPECT_FALSE(fs::exists(d / "x.wav"));
}

TEST_F(StromLesen, WriterCancelStaysACancel) {
  Liste strom({std::vector<float>(1000, 0.1F), std::vector<float>(1000, 0.1F)});
  Abbruch abbruch;
  strom.nach_ = [&] { abbruch.setzen(); };
  EXPECT_THROW(konverter::ziele_tonwerk::schreibe_strom(d / "ab.mp3", strom, 24000, "mp3", abbruch),
               KonverterAbbruch);
}

}  // namespace
}  // namespace quorvel::tonwerk::audio
