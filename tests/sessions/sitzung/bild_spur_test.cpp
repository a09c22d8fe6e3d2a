#include "sessions/sitzung/bild_spur.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "data_folders.h"
#include "platform/clock.h"
#include "test_files.h"

namespace quorvel::sitzung {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::ordered_json;

// What the fakes and the runner's reports tell the test, waited on as events.
struct Protokoll {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> zeilen;
  void schreibe(std::string z) {
    std::lock_guard l(m);
    zeilen.push_back(std::move(z));
    cv.notify_all();
  }
  bool warte(const std::string& z) {
    std::unique_lock l(m);
    return cv.wait_for(l, 60s, [&] { return std::find(zeilen.begin(), zeilen.end(), z) != zeilen.end(); });
  }
  std::vector<std::string> alle() {
    std::lock_guard l(m);
    return zeilen;
  }
  int zahl(const std::string& z) {
    std::lock_guard l(m);
    return static_cast<int>(std::count(zeilen.begin(), zeilen.end(), z));
  }
};

struct Falsch : BildAufnahmeLauf {
  std::shared_ptr<Protokoll> p;
  fs::path stueck;
  Meldung melde;
  ordered_json ende{{"bilder", 10}, {"zustand", "beendet"}, {"grund", "gestoppt"}};
  std::shared_future<void> stop_haengt;
  void start() override {
    testing::write_file(stueck, "mp4");
    p->schreibe("start " + stueck.filename().string());
  }
  void pause(std::optional<std::int64_t> j) override { p->schreibe("pause " + std::to_string(j.value_or(-1))); }
  void weiter(std::optional<std::int64_t> j, std::optional<std::int64_t> z) override {
    p->schreibe("weiter " + std::to_string(j.value_or(-1)) + " " + std::to_string(z.value_or(-1)));
  }
  ordered_json stop() override {
    if (stop_haengt.valid()) stop_haengt.wait();
    return ende;
  }
};

class BildSpurTest : public ::testing::Test {
 protected:
  fs::path ordner = testing::fresh_directory("bild");
  fs::path pfad = ordner / "bild.mp4";
  std::shared_ptr<platform::VirtualClock> uhr = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<Protokoll> p = std::make_shared<Protokoll>();
  std::mutex m;
  std::vector<double> versuche;   // virtual seconds of every factory call
  int scheitert_noch = 0;         // failures before the factory succeeds
  std::vector<std::shared_ptr<Falsch>> gemacht;
  ordered_json ende{{"bilder", 10}, {"zustand", "beendet"}, {"grund", "gestoppt"}};

  BildFabrik fabrik() {
    return [this](const fs::path& stueck, const ordered_json&, std::int64_t anfang, Meldung melde) {
      std::lock_guard l(m);
      versuche.push_back(uhr->seconds());
      p->schreibe("fabrik " + stueck.filename().string() + " " + std::to_string(anfang));
      if (scheitert_noch != 0) {
        --scheitert_noch;
        throw std::runtime_error("kein Bildschirm");
      }
      auto f = std::make_shared<Falsch>();
      f->p = p;
      f->stueck = stueck;
      f->melde = std::move(melde);
      f->ende = ende;
      gemacht.push_back(f);
      return f;
    };
  }
  BildSpurOptionen optionen(std::function<BildLage()> lage = {}) {
    BildSpurOptionen o;
    o.uhr = uhr;
    o.lage = std::move(lage);
    o.auf_ereignis = [this](const std::string& n, const Daten& d) { p->schreibe(n + ": " + d.at("grund")); };
    o.auf_zustand = [this](const std::string& n, const Daten& d) {
      p->schreibe(n + (d.count("grund") ? ": " + d.at("grund") : ""));
    };
    return o;
  }
  std::shared_ptr<Falsch> letzte() {
    std::lock_guard l(m);
    return gemacht.back();
  }
};

TEST_F(BildSpurTest, AScreenThatNeverOpensIsTriedByTheTableUntilTheStop) {
  scheitert_noch = -1;
  BildSpur b(fabrik(), pfad, 1, optionen());
  b.start(0);
  ASSERT_TRUE(p->warte("fabrik bild.mp4 0"));
  for (;;) {
    {
      // Never both locks at once: the factory takes them the other way round.
      std::unique_lock l(p->m);
      p->cv.wait_for(l, 1s);
    }
    std::lock_guard v(m);
    if (versuche.size() >= 8) break;
  }
  EXPECT_FALSE(b.stop(45));
  std::vector<double> abstand;
  {
    std::lock_guard l(m);
    for (std::size_t i = 1; i < 8; ++i) abstand.push_back(versuche[i] - versuche[i - 1]);
  }
  const std::vector<double> erwartet{2.0, 3.0, 5.0, 10.0, 15.0, 15.0, 15.0};
  ASSERT_EQ(abstand.size(), erwartet.size());
  for (std::size_t i = 0; i < erwartet.size(); ++i) EXPECT_NEAR(abstand[i], erwartet[i], 0.01) << i;
  EXPECT_EQ(p->zahl("bild: Laufzeitfehler: kein Bildschirm"), 1);
  EXPECT_EQ(p->zahl("unterbrochen: startet nicht: Laufzeitfehler: kein Bildschirm"), 1);
  EXPECT_EQ(b.fehler(), "Laufzeitfehler: kein Bildschirm");
  EXPECT_FALSE(fs::exists(pfad));
}

TEST_F(BildSpurTest, ALateStartIsPutOnTheAudioTimeline) {
  scheitert_noch = 2;
  const BildLage lage{true, 90'000'000, 50'000'000};
  BildSpur b(fabrik(), pfad, "HDMI-1", optionen([&] { return lage; }));
  b.start(7);
  ASSERT_TRUE(p->warte("zurueck"));
  EXPECT_EQ(b.fehler(), "");
  EXPECT_EQ(b.fehlversuche(), 2);
  const auto z = p->alle();
  // the first piece starts at the session's zero: now minus the recorded time
  const std::vector<std::string> ab_start(std::find(z.begin(), z.end(), "start bild.mp4"), z.end());
  EXPECT_EQ(ab_start, (std::vector<std::string>{"start bild.mp4", "pause 90000000", "weiter 90000000 50000000",
                                                "pause 90000000", "zurueck"}));
  EXPECT_EQ(p->zahl("fabrik bild.mp4 40000000"), 2);
  EXPECT_TRUE(b.stop(45));
  EXPECT_EQ(b.zahlen()["bilder"], 10);
}

TEST_F(BildSpurTest, ARecordingThatEndsContinuesBehindTheChildsPieces) {
  std::atomic<std::int64_t> zeit{0};
  BildSpur b(fabrik(), pfad, 1, optionen([&] { return BildLage{false, 300'000'000, zeit.load()}; }));
  b.start(0);
  ASSERT_TRUE(p->warte("start bild.mp4"));
  for (int n : {2, 3, 4}) testing::write_file(ordner / ("bild-" + std::to_string(n) + ".mp4"), "kind");
  zeit = 123'456'789;
  letzte()->melde("ende", {{"grund", "Bildschirm weg"}});
  ASSERT_TRUE(p->warte("start bild-5.mp4"));
  EXPECT_EQ(testing::read_file(ordner / "bild-5.ab"), "123456789");
  EXPECT_EQ(p->zahl("bild: Bildschirm weg"), 1);
  EXPECT_EQ(p->zahl("unterbrochen: Bildschirm weg"), 1);
  EXPECT_EQ(p->zahl("fabrik bild-5.mp4 300000000"), 1);  // the piece's time 0 is that moment

  // a resume before the piece's start counts from the piece's 0
  b.weiter(400'000'000, 100);
  ASSERT_TRUE(p->warte("weiter 400000000 0"));
  // a normal end of a recording starts no new piece
  letzte()->melde("ende", {{"grund", "gestoppt"}});
  EXPECT_TRUE(b.stop(45));
  EXPECT_EQ(b.zahlen()["bilder"], 20);
  EXPECT_EQ(p->zahl("bild: gestoppt"), 1);
  EXPECT_FALSE(fs::exists(ordner / "bild-6.mp4"));
}

TEST_F(BildSpurTest, AFailedLaterPieceLeavesNeitherItsSideFileNorAnEmptyPiece) {
  BildSpur b(fabrik(), pfad, 1, optionen([] { return BildLage{false, 1, 2}; }));
  b.start(0);
  ASSERT_TRUE(p->warte("start bild.mp4"));
  {
    std::lock_guard l(m);
    scheitert_noch = 1;
  }
  letzte()->melde("ende", {{"grund", "weg"}});
  ASSERT_TRUE(p->warte("start bild-2.mp4"));  // the retry after the failure
  EXPECT_EQ(p->zahl("fabrik bild-2.mp4 1"), 2);
  b.stop(45);
  // after the failure nothing of it was left; the retry wrote them anew
  EXPECT_EQ(testing::read_file(ordner / "bild-2.ab"), "2");
}

TEST_F(BildSpurTest, TheEndSettlesReasonAndUse) {
  struct Fall {
    const char* name;
    bool gestartet;
    ordered_json ende;
    std::string fehler;
    bool brauchbar;
  } faelle[] = {
      {"sauber", true, {{"bilder", 3}, {"zustand", "beendet"}}, "", true},
      {"leer", true, {{"bilder", 0}, {"zustand", "beendet"}}, "leer", false},
      {"abgebrochen", true, {{"bilder", 3}, {"zustand", "fehler"}, {"grund", "Treiber"}}, "Treiber", true},
      {"ohne grund", true, {{"bilder", 3}}, "fehler", true},
      {"nie gestartet", false, ordered_json::object(), "nie gestartet", false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    fs::remove_all(ordner);
    fs::create_directories(ordner);
    ende = f.ende;
    p = std::make_shared<Protokoll>();
    BildSpur b(fabrik(), pfad, 1, optionen());
    if (f.gestartet) {
      b.start(0);
      ASSERT_TRUE(p->warte("start bild.mp4"));
    }
    EXPECT_EQ(b.stop(45), f.brauchbar);
    EXPECT_EQ(b.fehler(), f.fehler);
    EXPECT_EQ(fs::exists(pfad), f.gestartet && ende.value("bilder", 0) > 0);
  }
}

TEST_F(BildSpurTest, AStopThatCannotWaitForTheRunnerSaysZeit) {
  std::promise<void> haengt;
  {
    BildSpur b(fabrik(), pfad, 1, optionen());
    b.start(0);
    ASSERT_TRUE(p->warte("start bild.mp4"));
    letzte()->stop_haengt = haengt.get_future().share();
    EXPECT_FALSE(b.stop(0.2));  // the recording hangs until released: no wait is long enough
    EXPECT_EQ(b.fehler(), "zeit");
  }
  // the runner finishes alone once the recording lets go
  haengt.set_value();
}

}  // namespace
}  // namespace quorvel::sitzung
