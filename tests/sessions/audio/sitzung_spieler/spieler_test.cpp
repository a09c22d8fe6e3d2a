#include "sessions/audio/sitzung_spieler/spieler.h"

#include <gtest/gtest.h>

#include <sstream>

#include "data_folders.h"
#include "platform/audio_simulated.h"
#include "sessions/audio/sitzung_ton/wav_schreiber.h"
#include "test_files.h"

namespace quorvel::sitzung_spieler {
namespace {

// A fake output the test pulls buffers from.
struct FalscheAusgabe {
  int geoeffnet = 0, gestoppt = 0, geschlossen = 0, rate = 0;
  Fuellen fuelle;
  AusgabeFabrik fabrik() {
    return [this](int r, Fuellen f) {
      ++geoeffnet;
      rate = r;
      fuelle = std::move(f);
      struct S : AusgabeStrom {
        FalscheAusgabe* a;
        explicit S(FalscheAusgabe* x) : a(x) {}
        void start() override {}
        void stop() override { ++a->gestoppt; }
        void close() override { ++a->geschlossen; }
      };
      return std::make_unique<S>(this);
    };
  }
  std::vector<float> ziehe(std::size_t n) {
    std::vector<float> b(2 * n, 7.0f);
    fuelle(b.data(), n);
    return b;
  }
};

class SpielerTest : public quorvel::testing::DataFolderTest {
 protected:
  // A 16-bit file of `kanaele` channels whose frames all hold `werte`.
  std::filesystem::path datei(const std::string& name, int kanaele, std::size_t rahmen, std::vector<float> werte) {
    std::filesystem::create_directories(work());
    const auto p = work() / name;
    std::vector<float> x;
    for (std::size_t f = 0; f < rahmen; ++f) x.insert(x.end(), werte.begin(), werte.end());
    quorvel::testing::write_file(p, sitzung_ton::wav_kopf(kanaele, 48000, rahmen, 16) + sitzung_ton::als_pcm16(x));
    return p;
  }
};

TEST_F(SpielerTest, SeeksPausesResumesAndGivesTheEndNoticeOnce) {
  FalscheAusgabe aus;
  int enden = 0;
  Spieler s(datei("a.wav", 1, 1001, {0.5f}), {[&] { ++enden; }, aus.fabrik(), false, {}});
  EXPECT_DOUBLE_EQ(s.dauer_s(), 1001.0 / 48000);
  s.start();
  s.start();
  EXPECT_EQ(aus.geoeffnet, 1);
  EXPECT_EQ(aus.rate, 48000);
  s.springe(0.5);
  EXPECT_NEAR(s.anteil(), 500.0 / 1001, 1e-12);
  s.springe(-0.5);
  EXPECT_EQ(s.anteil(), 0.0);
  s.pause();
  s.springe(0.25);
  EXPECT_TRUE(s.pausiert());
  EXPECT_EQ(aus.ziehe(10), std::vector<float>(20, 0.0f));  // paused: silence, position holds
  EXPECT_NEAR(s.anteil(), 250.0 / 1001, 1e-12);
  s.weiter();
  EXPECT_FALSE(s.pausiert());
  s.springe(2.0);
  EXPECT_EQ(aus.ziehe(10), std::vector<float>(20, 0.0f));
  EXPECT_TRUE(s.zu_ende());
  EXPECT_EQ(enden, 1);
  aus.ziehe(10);
  EXPECT_EQ(enden, 1);
  s.weiter();  // from the beginning
  EXPECT_FALSE(s.zu_ende());
  EXPECT_EQ(s.anteil(), 0.0);
  s.springe(1.0 - 300.0 / 1001);
  const auto rest = s.lies_stereo(1000);
  EXPECT_NEAR(rest[0], 0.5f, 1e-4f);
  EXPECT_NEAR(rest[2 * 299], 0.5f, 1e-4f);
  EXPECT_EQ(rest[2 * 301], 0.0f);
  EXPECT_EQ(enden, 2);
  s.stop();
  s.stop();
  EXPECT_EQ(aus.gestoppt, 1);
  EXPECT_EQ(aus.geschlossen, 1);
  EXPECT_EQ(s.lies_stereo(5), std::vector<float>(10, 0.0f));
  EXPECT_EQ(s.anteil(), 1.0);
}

TEST_F(SpielerTest, TracksAreAddedOntoBothEarsUnlessMixed) {
  struct Fall {
    int kanaele;
    std::vector<float> werte;
    bool gemischt;
    float links, rechts;
  };
  for (const Fall& f : {Fall{2, {0.8f, 0.8f}, false, 1.0f, 1.0f}, Fall{2, {0.3f, -0.1f}, false, 0.2f, 0.2f},
                        Fall{2, {0.9f, -0.9f}, true, 0.9f, -0.9f}, Fall{4, {0.1f, 0.2f, 0.3f, 0.4f}, true, 0.1f, 0.2f},
                        Fall{1, {0.7f}, true, 0.7f, 0.7f}}) {
    FalscheAusgabe aus;
    Spieler s(datei("k.wav", f.kanaele, 10, f.werte), {{}, aus.fabrik(), f.gemischt, {}});
    const auto x = s.lies_stereo(1);
    EXPECT_NEAR(x[0], f.links, 1e-4f) << f.kanaele << f.gemischt;
    EXPECT_NEAR(x[1], f.rechts, 1e-4f);
  }
  FalscheAusgabe aus;
  Spieler s(datei("m.wav", 2, 10, {0.9f, -0.9f}), {{}, aus.fabrik(), true, {}});
  EXPECT_NEAR(s.lies(1)[0], 0.0f, 1e-6f);
}

TEST_F(SpielerTest, AnEmptyDataChunkEndsAtTheFirstRead) {
  FalscheAusgabe aus;
  int enden = 0;
  Spieler s(datei("leer.wav", 2, 0, {}), {[&] { ++enden; }, aus.fabrik(), false, {}});
  EXPECT_EQ(s.dauer_s(), 0.0);
  EXPECT_EQ(s.anteil(), 0.0);
  s.lies_stereo(4);
  EXPECT_EQ(enden, 1);
}

TEST_F(SpielerTest, AFileCutShortEndsWhereItsFramesEnd) {
  const auto voll = quorvel::testing::read_file(datei("lang.wav", 1, 100, {0.5f}));
  // The header promises 1000 frames; the file holds 100.
  quorvel::testing::write_file(work() / "kurz.wav", sitzung_ton::wav_kopf(1, 48000, 1000, 16) + voll.substr(80));
  FalscheAusgabe aus;
  int enden = 0;
  Spieler s(work() / "kurz.wav", {[&] { ++enden; }, aus.fabrik(), false, {}});
  s.start();
  EXPECT_NEAR(aus.ziehe(60)[0], 0.5f, 1e-4f);
  const auto rest = aus.ziehe(60);
  EXPECT_NEAR(rest[2 * 39], 0.5f, 1e-4f);
  EXPECT_EQ(rest[2 * 40], 0.0f);
  EXPECT_EQ(enden, 0);
  aus.ziehe(60);  // nothing left to decode: the end
  EXPECT_TRUE(s.zu_ende());
  EXPECT_EQ(enden, 1);
  aus.ziehe(60);
  EXPECT_EQ(enden, 1);
}

// A stream that fails every read once the test says so.
class KippenderPuffer : public std::stringbuf {
 public:
  using std::stringbuf::stringbuf;
  bool kaputt = false;

 protected:
  int_type underflow() override {
    if (kaputt) throw std::runtime_error("Lesefehler");
    return std::stringbuf::underflow();
  }
  std::streamsize xsgetn(char* s, std::streamsize n) override {
    if (kaputt) throw std::runtime_error("Lesefehler");
    return std::stringbuf::xsgetn(s, n);
  }
};

TEST_F(SpielerTest, AReadErrorPlaysSilenceAndTheOutputRunsOn) {
  const auto bytes = quorvel::testing::read_file(datei("f.wav", 1, 100, {0.5f}));
  KippenderPuffer* puffer = nullptr;
  FalscheAusgabe aus;
  SpielerOptionen o{{}, aus.fabrik(), false, [&](const std::filesystem::path&) {
                      auto p = std::make_unique<KippenderPuffer>(bytes);
                      puffer = p.get();
                      struct Strom : std::istream {
                        std::unique_ptr<KippenderPuffer> b;
                        explicit Strom(std::unique_ptr<KippenderPuffer> x) : std::istream(x.get()), b(std::move(x)) {
                          exceptions(std::ios::badbit);
                        }
                      };
                      return std::make_unique<Strom>(std::move(p));
                    }};
  Spieler s("f.wav", o);
  s.start();
  EXPECT_NEAR(aus.ziehe(10)[0], 0.5f, 1e-4f);
  puffer->kaputt = true;
  EXPECT_EQ(aus.ziehe(10), std::vector<float>(20, 0.0f));
  EXPECT_NEAR(s.anteil(), 0.1, 1e-12);  // the position did not move
  puffer->kaputt = false;
  EXPECT_NEAR(aus.ziehe(10)[0], 0.5f, 1e-4f);
}

TEST_F(SpielerTest, ForARecordingPicksTheFileThatCanBePlayed) {
  FalscheAusgabe aus;
  const auto misch = datei("SITZUNG.WAV", 2, 10, {0.9f, -0.9f});
  const auto spuren = datei("spuren.wav", 2, 10, {0.3f, -0.1f});
  auto a = fuer_aufnahme(misch, spuren, true, {{}, aus.fabrik(), false, {}});
  EXPECT_EQ(a->pfad(), misch);
  EXPECT_NEAR(a->lies_stereo(1)[1], -0.9f, 1e-4f);
  quorvel::testing::write_file(work() / "sitzung.m4a", "kein wav");
  auto b = fuer_aufnahme(work() / "sitzung.m4a", spuren, true, {{}, aus.fabrik(), false, {}});
  EXPECT_EQ(b->pfad(), spuren);
  EXPECT_NEAR(b->lies_stereo(1)[1], 0.2f, 1e-4f);
  try {
    fuer_aufnahme(work() / "sitzung.m4a", {}, false, {{}, aus.fabrik(), false, {}});
    FAIL();
  } catch (const KeineTondatei& e) {
    EXPECT_STREQ(e.what(), "kein WAV");
  }
}

TEST_F(SpielerTest, PlaysThroughTheSimulatedAudioSystemsStreamedOutput) {
  auto system = std::make_shared<platform::audio::SimulatedAudioSystem>();
  Spieler s(datei("s.wav", 2, 100, {0.25f, 0.5f}), {{}, ausgabe_ueber(system), true, {}});
  EXPECT_FALSE(system->ausgabe_ziehen(4));
  s.start();
  const auto puffer = system->ausgabe_ziehen(4);
  ASSERT_TRUE(puffer);
  EXPECT_NEAR((*puffer)[0], 0.25f, 1e-4f);
  EXPECT_NEAR((*puffer)[1], 0.5f, 1e-4f);
  s.stop();
  EXPECT_EQ(system->offene_ausgaben(), 0);
}

}  // namespace
}  // namespace quorvel::sitzung_spieler
