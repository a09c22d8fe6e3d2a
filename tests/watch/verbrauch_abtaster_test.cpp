#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "data_folders.h"
#include "watch/verbrauch_messer.h"

namespace quorvel::verbrauch_messer {
namespace {

using namespace std::chrono_literals;

// Records every probe; the test waits on these records, never on time.
class ZaehlMesser final : public Messgeraet {
 public:
  struct Aufruf {
    bool zwingen;
    double alter_s;
  };
  std::pair<Json, Json> probe(bool zwingen, double alter_s) override {
    if (beim_messen) beim_messen();
    {
      const std::lock_guard l(m_);
      aufrufe_.push_back({zwingen, alter_s});
    }
    cv_.notify_all();
    return {Json{{"ram", 1.0}}, Json::object()};
  }
  void schliessen() override { ++geschlossen; }
  std::vector<Aufruf> warte_auf(std::size_t n) {
    std::unique_lock l(m_);
    cv_.wait_for(l, 20s, [&] { return aufrufe_.size() >= n; });
    return aufrufe_;
  }
  std::size_t zahl() {
    const std::lock_guard l(m_);
    return aufrufe_.size();
  }
  std::function<void()> beim_messen;
  std::atomic<int> geschlossen{0};

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Aufruf> aufrufe_;
};

// Time that moves only when the test moves it; a wait blocks until it is
// woken or the test has moved the time past its end, and the test can wait
// until the sampler waits.
class HaltUhr final : public platform::Clock {
 public:
  platform::Micros now() override { return platform::Micros(jetzt_us_.load()); }
  void sleep_for(platform::Micros d) override { advance(d); }
  bool wait_for(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, platform::Micros timeout,
                const std::function<bool()>& ready) override {
    const auto ende = now() + timeout;
    {
      const std::lock_guard l(m_);
      ++begonnen_;
      wartet_ = true;
    }
    cv_.notify_all();
    bool ok = false;
    while (true) {
      if (ready()) {
        ok = true;
        break;
      }
      if (now() >= ende) break;
      cv.wait_for(lock, 2ms);
    }
    const std::lock_guard l(m_);
    wartet_ = false;
    return ok;
  }
  void advance(platform::Micros d) { jetzt_us_ += d.count(); }
  // Until the sampler has begun its n-th wait and waits.
  void warte_auf_warten(int n) {
    std::unique_lock l(m_);
    cv_.wait_for(l, 20s, [&] { return begonnen_ >= n && wartet_; });
  }

 private:
  std::atomic<long long> jetzt_us_{0};
  std::mutex m_;
  std::condition_variable cv_;
  int begonnen_ = 0;
  bool wartet_ = false;
};

class AbtasterTest : public ::testing::Test {
 protected:
  std::filesystem::path datei = testing::fresh_directory("abtaster") / "verbrauch.json";
  std::shared_ptr<HaltUhr> uhr = std::make_shared<HaltUhr>();
  std::shared_ptr<verbrauch::Zentrale> z = std::make_shared<verbrauch::Zentrale>(datei);
  std::shared_ptr<ZaehlMesser> messer = std::make_shared<ZaehlMesser>();
  AbtasterOptionen optionen() { return {.zentrale = z, .messer = messer, .uhr = uhr}; }
};

TEST_F(AbtasterTest, AnOpenedAreaOrANewDictationStartsACycleAtOnce) {
  Abtaster a(optionen());
  a.starten();
  uhr->warte_auf_warten(1);
  auto aufrufe = messer->warte_auf(1);
  ASSERT_EQ(aufrufe.size(), 1u) << "the first cycle needs no wait";
  EXPECT_EQ(aufrufe[0].alter_s, 60.0);
  EXPECT_EQ(a.takt(), Abtaster::LANGSAM_S);

  a.sichtbar(true);
  uhr->warte_auf_warten(2);
  aufrufe = messer->warte_auf(2);
  ASSERT_EQ(aufrufe.size(), 2u) << "woken without the clock moving";
  EXPECT_EQ(aufrufe[1].alter_s, 5.0);
  EXPECT_FALSE(aufrufe[1].zwingen);
  a.sichtbar(false);

  z->melde_zustand("listening");
  uhr->warte_auf_warten(3);
  aufrufe = messer->warte_auf(3);
  ASSERT_EQ(aufrufe.size(), 3u);
  EXPECT_TRUE(aufrufe[2].zwingen) << "the first cycle of a dictation reads a fresh process table";
  EXPECT_EQ(aufrufe[2].alter_s, 5.0);
  z->melde_zustand("transcribing");
  uhr->warte_auf_warten(4);
  aufrufe = messer->warte_auf(4);
  ASSERT_EQ(aufrufe.size(), 4u);
  EXPECT_FALSE(aufrufe[3].zwingen);
  z->melde_zustand("done");
  uhr->advance(1s);  // the fast rhythm's wait runs out
  uhr->warte_auf_warten(5);
  EXPECT_EQ(messer->warte_auf(5).size(), 5u);
  z->melde_zustand("listening");
  uhr->warte_auf_warten(6);
  aufrufe = messer->warte_auf(6);
  ASSERT_EQ(aufrufe.size(), 6u);
  EXPECT_TRUE(aufrufe[5].zwingen) << "a new dictation forces again";

  // Stopping while the thread waits returns without the wait running out,
  // saves and closes the meter.
  z->melde_zustand("idle");
  a.stoppen();
  EXPECT_FALSE(a.laeuft());
  EXPECT_EQ(messer->zahl(), 6u);
  EXPECT_TRUE(std::filesystem::exists(datei));
  EXPECT_EQ(messer->geschlossen, 1);
}

TEST_F(AbtasterTest, TheCountOfAreasOnScreenChoosesTheRhythm) {
  Abtaster a(optionen());
  a.sichtbar(false);
  EXPECT_EQ(a.sichtbar_zahl(), 0);
  a.sichtbar(true);
  a.sichtbar(true);
  a.sichtbar(false);
  EXPECT_EQ(a.sichtbar_zahl(), 1);
  EXPECT_EQ(a.takt(), Abtaster::SCHNELL_S);
  a.sichtbar(false);
  EXPECT_EQ(a.takt(), Abtaster::LANGSAM_S);
  z->melde_zustand("listening");
  EXPECT_EQ(a.takt(), Abtaster::SCHNELL_S);
}

TEST_F(AbtasterTest, CyclesKeepTheirNewestFiftyCostsAndSaveEveryFiveMinutes) {
  Abtaster a(optionen());
  for (int i = 0; i < 60; ++i) a.einmal();
  EXPECT_EQ(a.kosten_ms().size(), 50u);
  EXPECT_EQ(z->ring_groesse(), 60u);
  uhr->advance(299s);
  a.einmal();
  EXPECT_FALSE(std::filesystem::exists(datei));
  uhr->advance(1s);
  a.einmal();
  EXPECT_TRUE(std::filesystem::exists(datei));
}

TEST_F(AbtasterTest, WithoutACentreTheThreadEndsAndNothingIsSaved) {
  const std::function<std::shared_ptr<verbrauch::Zentrale>()> quellen[] = {
      [] { return std::shared_ptr<verbrauch::Zentrale>(); },
      []() -> std::shared_ptr<verbrauch::Zentrale> { throw std::runtime_error("kaputt"); },
  };
  for (const auto& quelle : quellen) {
    Abtaster a({.messer = messer, .uhr = uhr, .quelle = quelle});
    a.starten();
    a.stoppen(20.0);
    EXPECT_FALSE(a.laeuft());
    EXPECT_EQ(a.zentrale_jetzt(), nullptr);
    EXPECT_EQ(messer->zahl(), 0u);
  }
}

TEST_F(AbtasterTest, StoppingFromTheSamplersOwnThreadDoesNotWaitForItself) {
  Abtaster a(optionen());
  messer->beim_messen = [&] {
    messer->beim_messen = nullptr;
    a.stoppen();
  };
  a.starten();
  messer->warte_auf(1);
  a.stoppen();
  EXPECT_FALSE(a.laeuft());
  EXPECT_EQ(messer->zahl(), 1u) << "the stop set inside the cycle ends the loop";
}

TEST(VerbrauchAbtaster, TheProcessSamplerIsMadeOnlyOnRequest) { EXPECT_EQ(abtaster(false), nullptr); }

}  // namespace
}  // namespace quorvel::verbrauch_messer
