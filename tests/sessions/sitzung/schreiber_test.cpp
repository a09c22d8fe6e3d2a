#include "sessions/sitzung/schreiber.h"

#include <gtest/gtest.h>

#include "sessions/sitzung/spur.h"

namespace quorvel::sitzung {
namespace {

using namespace std::chrono_literals;

// Passes counted by their header refresh; the test waits on that event.
struct Beobachter {
  std::mutex m;
  std::condition_variable cv;
  int passes = 0;
  std::vector<bool> wach;
  std::vector<std::string> abbrueche;
  std::atomic<bool> soll{true};

  void pass() {
    std::lock_guard l(m);
    ++passes;
    cv.notify_all();
  }
  void warte_passes(int n) {
    std::unique_lock l(m);
    const int ziel = passes + n;
    ASSERT_TRUE(cv.wait_for(l, 60s, [&] { return passes >= ziel; }));
  }
  TaktHaken haken() {
    TaktHaken h;
    h.meta_auffrischen = [this] { pass(); };
    h.abbruch = [this](const audio::SpeicherFehler& e) {
      std::lock_guard l(m);
      abbrueche.push_back(e.what());
    };
    return h;
  }
  WachHaken wach_haken() {
    return {[this] { return soll.load(); },
            [this](bool an) {
              std::lock_guard l(m);
              wach.push_back(an);
              return false;  // refused: asked again only when the wish changes
            }};
  }
};

TEST(Schreiber, KeepsAwakeWhileRecordingAndReleasesOnItsWayOut) {
  Beobachter b;
  Spur mikro(SPUR_MIKRO, [](std::span<const float>) {});
  Schreiber s({&mikro}, 1'000'000'000, b.haken(), b.wach_haken());
  s.start();
  b.warte_passes(2);
  b.soll = false;  // a pause
  b.warte_passes(2);
  b.soll = true;
  b.warte_passes(2);
  s.halt();
  ASSERT_TRUE(s.warte(60s));
  std::lock_guard l(b.m);
  EXPECT_EQ(b.wach, (std::vector<bool>{true, false, true, false}));
}

TEST(Schreiber, ARefusingStoreEndsTheThreadWithoutAHalt) {
  Beobachter b;
  Spur mikro(SPUR_MIKRO, [](std::span<const float>) { throw audio::SpeicherFehler("Datenträger fast voll"); });
  mikro.nimm(std::vector<float>(96000, 0.1f));
  Schreiber s({&mikro}, 1'000'000'000, b.haken(), b.wach_haken());
  s.start();
  ASSERT_TRUE(s.warte(60s));
  EXPECT_FALSE(s.angehalten());
  std::lock_guard l(b.m);
  EXPECT_EQ(b.abbrueche, (std::vector<std::string>{"Datenträger fast voll"}));
  EXPECT_EQ(b.passes, 0);
  EXPECT_EQ(b.wach, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace quorvel::sitzung
