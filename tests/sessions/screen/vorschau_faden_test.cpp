#include <gtest/gtest.h>

#include <pthread.h>

#include <condition_variable>
#include <mutex>

#include "sessions/screen/vorschau_qt/vorschau_faden.h"

namespace quorvel::bildschirm_vorschau {
namespace {

using Paar = std::pair<std::string, std::string>;

// A grabber whose frames the test scripts: bytes of the grab size, the same
// bytes again, a failure, or an image.
struct Skript {
  int geoeffnet = 0;
  int geschlossen = 0;
  std::vector<std::string> bildschirme_gesagt;
  std::function<Roh(const Ziel&)> naechstes;
  std::string weg;
};

class SkriptAbgriff final : public Abgriff {
 public:
  explicit SkriptAbgriff(Skript& s) : s_(s) { ++s_.geoeffnet; }
  void setze_bildschirm(const std::string& name) override { s_.bildschirme_gesagt.push_back(name); }
  Roh hole(const Schirm&, const Ziel& ziel, const std::vector<Rechteck>&, std::uint32_t) override {
    return s_.naechstes(ziel);
  }
  std::string weg() const override { return s_.weg; }
  void schliesse() override { ++s_.geschlossen; }

 private:
  Skript& s_;
};

RohBytes bytes(const Ziel& z, std::uint8_t wert) {
  return std::make_shared<const std::vector<std::uint8_t>>(static_cast<std::size_t>(z.breite * z.hoehe * 4), wert);
}

struct VorschauSchritt : ::testing::Test {
  double uhr = 100.0;
  bool gesperrt = false;
  std::vector<Bildschirm> liste{{1, "\\\\.\\DISPLAY1", 0, 0, 1920, 1080, true}};
  Skript skript;
  std::vector<Paar> status;
  std::vector<QImage> bilder;
  int weg = 0;
  std::shared_ptr<VorschauFaden> faden;

  void SetUp() override {
    skript.naechstes = [](const Ziel& z) { return Roh(bytes(z, 7)); };
    Umgebung u;
    u.auf_bild = [this](const QImage& b) { bilder.push_back(b); };
    u.auf_status = [this](const std::string& s, const std::string& g) { status.emplace_back(s, g); };
    u.auf_weg = [this] { ++weg; };
    u.fabrik = [this] { return std::make_unique<SkriptAbgriff>(skript); };
    u.bildschirme = [this] { return liste; };
    u.gesperrt = [this] { return gesperrt; };
    u.uhr = [this] { return uhr; };
    u.cpu = [] { return 0.0; };
    faden = VorschauFaden::erzeuge(u);
    // No thread: the test runs the passes itself.
    faden->beenden();
  }
  void TearDown() override { faden.reset(); }
  void an() { faden->setze(true, std::nullopt, std::nullopt, Welt{true, {}}); }
  // Runs one pass and lets the fake clock run to the next one.
  double pass() {
    const double w = faden->schritt();
    EXPECT_GE(w, 0.0);
    uhr += w;
    return w;
  }
};

TEST_F(VorschauSchritt, StatusSequenceAndStillPicturesSlowDown) {
  EXPECT_EQ(faden->status(), (Paar{STATUS_KEIN_BILD, "pausiert"}));
  EXPECT_DOUBLE_EQ(faden->schritt(), RUHE_WARTE_S);
  EXPECT_TRUE(status.empty());  // the initial pair is never reported
  an();
  std::vector<double> waits;
  for (int i = 0; i < 12; ++i) waits.push_back(pass());
  EXPECT_EQ(status, (std::vector<Paar>{{STATUS_LAEUFT, ""}}));
  ASSERT_EQ(bilder.size(), 1u);  // equal bytes are a still picture
  EXPECT_EQ(bilder[0].size(), QSize(640, 360));
  EXPECT_EQ(bilder[0].pixel(3, 3), 0xFF070707u);
  // Rate 8 before any window closed: 1/8 s, longer every three still frames,
  // never above 0.5 s. The twelfth pass closes the governor's first window:
  // free frames allow the full 12, and eleven still frames make 4/12 s.
  const std::vector<double> erwartet = {0.125, 0.125, 0.125, 0.25, 0.25, 0.25,
                                        0.375, 0.375, 0.375, 0.5,  0.5,  4.0 / 12};
  for (std::size_t i = 0; i < erwartet.size(); ++i) EXPECT_NEAR(waits[i], erwartet[i], 1e-9) << i;
  EXPECT_EQ(faden->bilder(), 12);
  EXPECT_DOUBLE_EQ(faden->rate_jetzt(), 12.0);
  EXPECT_EQ(skript.geoeffnet, 1);

  faden->setze(false);
  EXPECT_DOUBLE_EQ(pass(), RUHE_WARTE_S);
  EXPECT_EQ(status.back(), (Paar{STATUS_KEIN_BILD, "pausiert"}));
  ASSERT_EQ(bilder.size(), 2u);
  EXPECT_TRUE(bilder[1].isNull());
  EXPECT_EQ(skript.geschlossen, 1);
  pass();
  EXPECT_EQ(bilder.size(), 2u);  // the drop goes out once
}

TEST_F(VorschauSchritt, DuplicationPathIsNotSlowedAndANewImageAlwaysCounts) {
  skript.weg = "dd";
  QImage gleich(640, 360, QImage::Format_RGB32);
  gleich.fill(Qt::red);
  int n = 0;
  skript.naechstes = [&](const Ziel&) {
    ++n;
    if (n == 3) {
      QImage neu(640, 360, QImage::Format_RGB32);
      neu.fill(Qt::red);  // same pixels, another image
      return Roh(neu);
    }
    return Roh(gleich);
  };
  an();
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(pass(), 0.125, 1e-9);
  EXPECT_EQ(bilder.size(), 3u);  // first, the new one, and the old one again
  EXPECT_EQ(bilder[0].cacheKey(), gleich.cacheKey());  // already the preview size
}

TEST_F(VorschauSchritt, FailedGrabsBackOffAndTheThirdDropsThePicture) {
  an();
  pass();
  ASSERT_EQ(bilder.size(), 1u);
  skript.naechstes = [](const Ziel&) -> Roh { throw std::runtime_error("kaputt"); };
  std::vector<double> waits;
  for (int i = 0; i < 5; ++i) waits.push_back(pass());
  EXPECT_EQ(waits, (std::vector<double>{0.5, 1.0, 2.0, 3.0, 3.0}));
  ASSERT_EQ(bilder.size(), 2u);
  EXPECT_TRUE(bilder[1].isNull());
  EXPECT_EQ(status, (std::vector<Paar>{{STATUS_LAEUFT, ""}, {STATUS_FEHLER, "abgriff"}}));
  EXPECT_EQ(skript.geoeffnet, 5);  // every failure closes, the next grab opens
  EXPECT_EQ(skript.geschlossen, 5);
  skript.naechstes = [](const Ziel& z) { return Roh(bytes(z, 9)); };
  pass();
  EXPECT_EQ(status.back(), (Paar{STATUS_LAEUFT, ""}));
  EXPECT_EQ(bilder.size(), 3u);
}

TEST_F(VorschauSchritt, FailuresBeforeAnyPictureHandOverNoNullImage) {
  skript.naechstes = [](const Ziel&) -> Roh { throw std::runtime_error("kaputt"); };
  an();
  for (int i = 0; i < 3; ++i) pass();
  EXPECT_TRUE(bilder.empty());
  EXPECT_EQ(status, (std::vector<Paar>{{STATUS_FEHLER, "abgriff"}}));
}

TEST_F(VorschauSchritt, LockedAndGoneScreens) {
  an();
  gesperrt = true;
  EXPECT_DOUBLE_EQ(pass(), 0.5);
  EXPECT_EQ(status.back(), (Paar{STATUS_KEIN_BILD, "gesperrt"}));
  gesperrt = false;
  faden->setze(std::nullopt, SchirmWahl{std::string("\\\\.\\DISPLAY2")});
  EXPECT_DOUBLE_EQ(pass(), 0.5);
  EXPECT_DOUBLE_EQ(pass(), 0.5);
  EXPECT_EQ(status.back(), (Paar{STATUS_KEIN_BILD, "weg"}));
  EXPECT_EQ(weg, 1);
  faden->setze(std::nullopt, SchirmWahl{1LL});
  pass();
  EXPECT_EQ(status.back(), (Paar{STATUS_LAEUFT, ""}));
  faden->setze(std::nullopt, SchirmWahl{2LL});
  pass();
  EXPECT_EQ(weg, 2);  // a new disappearance is told again
}

TEST_F(VorschauSchritt, UnchangedSettingsDoNotWakeAndOnlyWakingOnesSkipTheDueTime) {
  an();
  pass();
  uhr -= 0.1;  // before the next frame is due
  faden->setze(true, SchirmWahl{std::string()}, 12.4, Welt{true, {{1, 1, 5, 5}}}, 0x0D0807u);
  EXPECT_NEAR(faden->schritt(), 0.1, 1e-9);  // nothing new: it only waits
  EXPECT_EQ(faden->bilder(), 1);
  faden->setze(std::nullopt, SchirmWahl{1LL});
  faden->schritt();
  EXPECT_EQ(faden->bilder(), 2);  // a new choice grabs at once
}

TEST(VorschauBild, DeepCopyAtPreviewSizeOpaqueAndScaledOtherwise) {
  const Bildschirm klein{1, "A", 0, 0, 600, 400, true};
  auto roh = std::make_shared<std::vector<std::uint8_t>>(600u * 400u * 4u, 0);
  for (std::size_t i = 0; i < roh->size(); i += 4) (*roh)[i + 2] = 0x80;  // red, fourth byte 0
  const QImage a = VorschauFaden::_bild(RohBytes(roh), 600, 400, klein);
  EXPECT_EQ(a.size(), QSize(600, 400));
  EXPECT_EQ(a.pixel(10, 10), 0xFF800000u);
  (*roh)[(10 * 600 + 10) * 4 + 2] = 0;
  EXPECT_EQ(a.pixel(10, 10), 0xFF800000u);  // owns its pixels
  const Bildschirm gross{1, "B", 0, 0, 1920, 1080, true};
  const auto voll = std::make_shared<const std::vector<std::uint8_t>>(1280u * 720u * 4u, 0x40);
  EXPECT_EQ(VorschauFaden::_bild(voll, 1280, 720, gross).size(), QSize(640, 360));
  EXPECT_THROW(VorschauFaden::_bild(voll, 1280, 721, gross), std::length_error);
}

// The real thread: waits on the callbacks, never on time.
struct Briefkasten {
  std::mutex m;
  std::condition_variable cv;
  std::vector<Paar> status;
  std::string faden_name;
  bool warte_auf(const Paar& p) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, std::chrono::seconds(60),
                       [&] { return std::find(status.begin(), status.end(), p) != status.end(); });
  }
};

TEST(VorschauFadenEcht, RunsNamedThreadStopsAndClosesItsGrabber) {
  Skript skript;
  skript.naechstes = [](const Ziel& z) { return Roh(bytes(z, 1)); };
  Briefkasten post;
  Umgebung u;
  u.auf_bild = [](const QImage&) {};
  u.auf_status = [&](const std::string& s, const std::string& g) {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::lock_guard lock(post.m);
    post.faden_name = name;
    post.status.emplace_back(s, g);
    post.cv.notify_all();
  };
  u.fabrik = [&] { return std::make_unique<SkriptAbgriff>(skript); };
  u.bildschirme = [] { return std::vector<Bildschirm>{{1, "A", 0, 0, 800, 600, true}}; };
  auto faden = VorschauFaden::erzeuge(u);
  faden->setze(true);
  EXPECT_FALSE(faden->laeuft_faden());  // not visible: no thread yet
  faden->setze(std::nullopt, std::nullopt, std::nullopt, Welt{true, {}});
  EXPECT_TRUE(faden->laeuft_faden());
  ASSERT_TRUE(post.warte_auf({STATUS_LAEUFT, ""}));
  faden->beenden();
  EXPECT_FALSE(faden->laeuft_faden());
  EXPECT_EQ(skript.geoeffnet, skript.geschlossen);
  EXPECT_EQ(post.faden_name, "bildschirm-vors");
  faden->setze(false);
  faden->setze(true);
  EXPECT_FALSE(faden->laeuft_faden());  // one thread per life
  faden->beenden();
}

TEST(VorschauFadenEcht, CrashReportsOnceAndElementGoneReportsNothing) {
  for (const bool element_weg : {false, true}) {
    Skript skript;
    skript.naechstes = [](const Ziel& z) { return Roh(bytes(z, 1)); };
    Briefkasten post;
    Umgebung u;
    u.auf_bild = [element_weg](const QImage&) {
      if (element_weg) throw ElementWeg();
      throw std::logic_error("kaputt");
    };
    u.auf_status = [&](const std::string& s, const std::string& g) {
      std::lock_guard lock(post.m);
      post.status.emplace_back(s, g);
      post.cv.notify_all();
    };
    u.fabrik = [&] { return std::make_unique<SkriptAbgriff>(skript); };
    u.bildschirme = [] { return std::vector<Bildschirm>{{1, "A", 0, 0, 800, 600, true}}; };
    auto faden = VorschauFaden::erzeuge(u);
    faden->setze(true, std::nullopt, std::nullopt, Welt{true, {}});
    if (!element_weg) {
      ASSERT_TRUE(post.warte_auf({STATUS_FEHLER, "abgestuerzt"}));
    }
    faden->beenden();  // joins the ended thread
    EXPECT_FALSE(faden->laeuft_faden());
    EXPECT_EQ(skript.geoeffnet, skript.geschlossen);
    std::lock_guard lock(post.m);
    if (element_weg) {
      EXPECT_TRUE(post.status.empty());
    } else {
      EXPECT_EQ(post.status, (std::vector<Paar>{{STATUS_FEHLER, "abgestuerzt"}}));
    }
  }
}

}  // namespace
}  // namespace quorvel::bildschirm_vorschau

namespace quorvel::bildschirm_vorschau {
namespace {

// Setters, painting costs and reads from this thread while the preview
// thread grabs; meant to run under the thread sanitizer too.
TEST(VorschauFadenEcht, SettersAgainstTheRunningThread) {
  Skript skript;
  std::atomic<int> gegriffen{0};
  skript.naechstes = [&](const Ziel& z) {
    ++gegriffen;
    return Roh(bytes(z, static_cast<std::uint8_t>(gegriffen.load())));
  };
  Umgebung u;
  u.auf_bild = [](const QImage&) {};
  u.auf_status = [](const std::string&, const std::string&) {};
  u.fabrik = [&] { return std::make_unique<SkriptAbgriff>(skript); };
  u.bildschirme = [] {
    return std::vector<Bildschirm>{{1, "A", 0, 0, 800, 600, true}, {2, "B", 800, 0, 64, 48, false}};
  };
  auto faden = VorschauFaden::erzeuge(u);
  faden->setze(true, std::nullopt, 30.0, Welt{true, {}});
  // Until the thread has grabbed a good number of times, however slow.
  for (int i = 0; i < 2000 || gegriffen.load() < 20; ++i) {
    faden->setze(std::nullopt, SchirmWahl{static_cast<long long>(1 + i % 2)}, 1.0 + i % 30,
                 Welt{true, {{i % 50, 0, 10 + i % 50, 10}}}, static_cast<std::uint32_t>(i));
    faden->gui_kosten(0.0001);
    (void)faden->status();
    (void)faden->rate_jetzt();
    (void)faden->bilder();
  }
  faden->beenden();
  EXPECT_FALSE(faden->laeuft_faden());
  EXPECT_EQ(skript.geoeffnet, skript.geschlossen);
}

}  // namespace
}  // namespace quorvel::bildschirm_vorschau
