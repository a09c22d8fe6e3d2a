// A whole session with its screen video on a real X server of the test's
// own: the installed screen recording films a window that keeps changing
// while a source of the test's own speaks in real time; stopping and
// saving give the user file and, beside it, the joined MP4.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>

#include "../screen/medien_hilfe.h"
#include "sessions/audio/sitzung_mikrofon/oeffner.h"
#include "sessions/audio/sitzung_spieler/wav_lesen.h"
#include "sessions/screen/bild_aufnahme_daza/leser.h"
#include "sessions/screen/sitzung_bild/anschluss.h"
#include "sessions/sitzung/ordner.h"
#include "sessions/sitzung/sitzung.h"
#include "sessions/sitzung/speichern.h"
#include "x_session.h"

namespace quorvel::sitzung {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Delivers a tone at the pace of the session clock, on a thread of its own,
// as a microphone does: the track grows with the time the video films.
class EchtzeitTon : public Quelle {
 public:
  EchtzeitTon(std::function<void(std::span<const float>)> auf_ton, std::int64_t anfang)
      : auf_ton_(std::move(auf_ton)), anfang_(anfang) {}
  ~EchtzeitTon() override { stop(); }
  void start() override {
    faden_ = std::jthread([this](std::stop_token halt) {
      std::int64_t geliefert = 0;
      std::vector<float> block;
      while (!halt.stop_requested()) {
        const std::int64_t soll = (sitzung_mikrofon::jetzt_echt() - anfang_) * RATE / 10'000'000;
        block.clear();
        for (; geliefert < soll; ++geliefert)
          block.push_back(0.3f * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(geliefert) / RATE)));
        if (!block.empty()) auf_ton_(block);
        std::this_thread::sleep_for(10ms);
      }
    });
  }
  void stop() override {
    faden_.request_stop();
    if (faden_.joinable()) faden_.join();
  }
  std::optional<bool> laeuft() const override { return true; }
  std::string geraet_name() const override { return "Ton im Test"; }

 private:
  static constexpr std::int64_t RATE = 48000;
  std::function<void(std::span<const float>)> auf_ton_;
  std::int64_t anfang_;
  std::jthread faden_;
};

class SitzungX11 : public bild_aufnahme_daza::testhilfe::MedienTest {
 protected:
  void SetUp() override {
    MedienTest::SetUp();
    sitzung_bild::anschliessen();
  }
  void TearDown() override {
    sitzung::anschliessen({});
    MedienTest::TearDown();
  }
};

TEST_F(SitzungX11, ASessionFilmsTheScreenAndSavesTheSoundWithTheVideoBesideIt) {
  std::string warum;
  const auto session = testing::XSession::start(false, warum);
  QUORVEL_SKIP_WITHOUT_X(session, warum);
  Display* d = XOpenDisplay(session->display().c_str());
  ASSERT_TRUE(d);
  const int breite = DisplayWidth(d, DefaultScreen(d)), hoehe = DisplayHeight(d, DefaultScreen(d));
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(breite),
                                       static_cast<unsigned>(hoehe), 0, 0, 0x101010);
  XSetWindowAttributes a{};
  a.override_redirect = True;
  XChangeWindowAttributes(d, w, CWOverrideRedirect, &a);
  XMapRaised(d, w);
  XSync(d, False);

  const fs::path ordner = datei("sitzungen") / "00112233445566778899aabbccddeeff";
  SitzungOptionen o;
  o.quelle = "mikro";
  o.mikro_fabrik = [](std::function<void(std::span<const float>)> auf_ton, std::int64_t anfang) {
    return std::unique_ptr<Quelle>(std::make_unique<EchtzeitTon>(std::move(auf_ton), anfang));
  };
  o.bildschirm = 1;  // screens count from 1
  // The video stays in this process: the child's program is the
  // application's own, which this test binary is not.
  o.bild_isoliere = [](std::shared_ptr<BildAufnahmeLauf> eigen) { return eigen; };
  o.wach = [](bool) { return true; };
  Sitzung s(ordner, "konto", o);
  s.start();
  ASSERT_EQ(s.zustand(), Zustand::laeuft) << s.fehler_text();

  // Filming has begun once its first piece holds data; from then on three
  // seconds of the session go by with the window changing under the camera.
  auto stueck_da = [&] {
    std::error_code ec;
    return fs::file_size(ordner / BILD_DATEI, ec) > 0 && !ec;
  };
  int bild = 0;
  auto male = [&] {
    XSetWindowBackground(d, w, ++bild % 2 ? 0xF0F0F0 : 0x101010);
    XClearWindow(d, w);
    XFlush(d);
  };
  ASSERT_TRUE(testing::wait_until([&] {
    male();
    return stueck_da();
  }, 60s)) << "no video piece: " << s.bild_stoerung();
  const double ab_s = s.dauer_s();
  ASSERT_TRUE(testing::wait_until([&] {
    male();
    std::this_thread::sleep_for(100ms);
    return s.dauer_s() > ab_s + 3.0;
  }, 120s));
  const auto angaben = s.stop();
  XCloseDisplay(d);
  ASSERT_EQ(angaben["zustand"], "aufgenommen") << s.fehler_text();
  EXPECT_EQ(angaben["bild_datei"], BILD_DATEI);
  EXPECT_EQ(angaben["bild_fehler"], "") << angaben.dump();

  const fs::path ablage = datei("ablage");
  const fs::path wav = speichere(ordner, "konto", ablage);
  const auto kopf = lies_angaben(ordner);
  ASSERT_EQ(kopf["video"], (ablage / (wav.stem().string() + ".mp4")).string()) << kopf.dump();
  EXPECT_EQ(kopf["bild_fehler"], "");
  EXPECT_FALSE(fs::exists(ordner / VIDEO_TON));

  std::ifstream f(wav, std::ios::binary);
  const auto ton = sitzung_spieler::lies_kopf(f);
  EXPECT_EQ(ton.rate, 48000);
  EXPECT_EQ(ton.kanaele, 2);
  EXPECT_EQ(ton.rahmen, kopf["abtastpunkte"].get<std::int64_t>());
  const double ton_s = static_cast<double>(ton.rahmen) / 48000.0;
  EXPECT_GT(ton_s, 3.0);
  const std::string roh{std::istreambuf_iterator<char>(f), {}};
  const auto werte = sitzung_spieler::als_zahlen(roh, ton);
  ASSERT_EQ(werte.size(), static_cast<std::size_t>(ton.rahmen * 2));
  float lautest = 0.0f;
  for (const float v : werte) lautest = std::max(lautest, std::abs(v));
  EXPECT_GT(lautest, 0.2f) << "the tone is missing from the user file";

  const fs::path mp4 = kopf["video"].get<std::string>();
  const auto p = bild_aufnahme_daza::pruefe_datei(mp4);
  EXPECT_TRUE(p.h264);
  EXPECT_TRUE(p.ton);
  EXPECT_GE(p.bilder, 10);
  ASSERT_FALSE(p.zeiten.empty());
  // The MP4's sound is the user file's mix, to within an AAC frame or two;
  // its picture ends with the session, however late the camera began.
  const auto mp4_ton = bild_aufnahme_daza::lies_ton(mp4);
  ASSERT_GT(mp4_ton.rate, 0);
  ASSERT_GT(mp4_ton.kanaele, 0);
  const double mp4_ton_s =
      static_cast<double>(mp4_ton.bytes.size()) / (2.0 * mp4_ton.kanaele * mp4_ton.rate);
  EXPECT_NEAR(mp4_ton_s, ton_s, 0.05);
  int mp4_lautest = 0;
  for (std::size_t i = 0; i + 1 < mp4_ton.bytes.size(); i += 2)
    mp4_lautest = std::max(mp4_lautest, std::abs(static_cast<int>(static_cast<std::int16_t>(
                                            mp4_ton.bytes[i] | (mp4_ton.bytes[i + 1] << 8)))));
  EXPECT_GT(mp4_lautest, 6000) << "the tone is missing from the video";
  const double letztes_bild_s = static_cast<double>(*std::max_element(p.zeiten.begin(), p.zeiten.end())) / 1e7;
  EXPECT_NEAR(letztes_bild_s, ton_s, 1.0) << "pictures end at " << letztes_bild_s << " s, sound at " << ton_s;
  EXPECT_GE(static_cast<double>(p.dauer_100ns) / 1e7, ton_s - 1.0);

  // The picture changed while it was filmed (every frame: the camera and
  // the painting may keep step, so a sample of frames could see one colour).
  int hell = 0, dunkel = 255;
  for (int i = 0; i < p.bilder; ++i) {
    const auto luma = bild_aufnahme_daza::lies_helligkeit(mp4, i);
    const int wert = luma.bytes[static_cast<std::size_t>(luma.hoehe / 4) * luma.schritt + luma.breite / 4];
    hell = std::max(hell, wert);
    dunkel = std::min(dunkel, wert);
  }
  EXPECT_GT(hell - dunkel, 100) << hell << " " << dunkel;
}

}  // namespace
}  // namespace quorvel::sitzung
