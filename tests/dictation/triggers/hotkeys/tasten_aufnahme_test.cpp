#include "dictation/triggers/hotkeys/tasten_aufnahme.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "dictation/triggers/hotkeys/protokoll.h"
#include "platform/sim/desktop.h"

namespace quorvel::hotkeys {
namespace {

using namespace platform;
using Texte = std::vector<std::string>;

// The desktop's virtual time for the watch, which moves only when the test
// moves it (the virtual clock's own waits would run it forward themselves).
class TestUhr final : public Clock {
 public:
  explicit TestUhr(std::shared_ptr<VirtualClock> uhr) : uhr_(std::move(uhr)) {}
  Micros now() override { return uhr_->now(); }
  void sleep_for(Micros dauer) override {
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock lock(m);
    wait_for(cv, lock, dauer, [] { return false; });
  }
  bool wait_for(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Micros timeout,
                const std::function<bool()>& ready) override {
    const Micros ende = now() + timeout;
    while (!ready()) {
      if (now() >= ende) return false;
      cv.wait_for(lock, std::chrono::milliseconds(1));
    }
    return true;
  }

 private:
  std::shared_ptr<VirtualClock> uhr_;
};

// A recording on the simulated desktop. Its callbacks run on the hook and
// watch threads; a finish by the watch is waited for, never timed.
class TastenAufnahmeTest : public ::testing::Test {
 protected:
  TastenAufnahmeTest() {
    desk.user_activates(desk.add_window({}));
    Umgebung u;
    u.input = desk.input();
    u.clock = std::make_shared<TestUhr>(desk.state()->clock);
    aufnahme = std::make_unique<TastenAufnahme>(
        [this](const std::string& t) {
          std::lock_guard guard(mutex);
          live.push_back(t);
        },
        [this](const std::string& t) {
          std::lock_guard guard(mutex);
          fertig.push_back(t);
          cv.notify_all();
          if (fertig_wirft) throw std::runtime_error("fertig");
        },
        u);
  }

  Texte gelebt() {
    std::lock_guard guard(mutex);
    return live;
  }
  Texte ergebnis() {
    std::lock_guard guard(mutex);
    return fertig;
  }
  // The watch measures its next look from whenever it got round to waiting,
  // which on a loaded machine can be after the test moved the clock; so the
  // clock keeps moving, a look at a time, until the watch has finished.
  Texte warte_auf_wache() {
    const auto takt = std::chrono::duration_cast<Micros>(std::chrono::duration<double>(AUFNAHME_WACHE_S));
    std::unique_lock lock(mutex);
    while (fertig.empty()) {
      lock.unlock();
      desk.clock().advance(takt);
      lock.lock();
      cv.wait_for(lock, std::chrono::milliseconds(5), [&] { return !fertig.empty(); });
    }
    return fertig;
  }
  void tipp(std::uint16_t vk) {
    desk.user_key(vk, true);
    desk.user_key(vk, false);
  }
  // True when the event reached no program.
  bool klick(std::string_view knopf, bool down, POINT at = {10, 10}) {
    const std::size_t vorher = desk.trace().count("drop");
    desk.user_button(knopf, down, at);
    return desk.trace().count("drop") > vorher;
  }

  sim::Desktop desk;
  std::mutex mutex;
  std::condition_variable cv;
  Texte live, fertig;
  bool fertig_wirft = false;
  std::unique_ptr<TastenAufnahme> aufnahme;
};

TEST_F(TastenAufnahmeTest, EscCancelsAtOnceAndNothingCountsAfterwards) {
  aufnahme->start();
  desk.user_key(VK_LCONTROL, true);
  desk.user_key(VK_ESCAPE, true);
  desk.user_key(VK_ESCAPE, false);
  desk.user_key(VK_LCONTROL, false);
  tipp('A');
  EXPECT_EQ(ergebnis(), Texte{""});
  EXPECT_EQ(gelebt(), Texte{"ctrl"});
}

TEST_F(TastenAufnahmeTest, AllCountedNamesMakeTheResultWhenTheLastIsLetGo) {
  aufnahme->start();
  desk.user_key('A', true);
  desk.user_key_repeats('A', 1);  // repeats report again, with the same text
  desk.user_key('B', true);
  desk.user_key('A', false);
  desk.user_key('C', true);
  desk.user_key('B', false);
  EXPECT_EQ(ergebnis(), Texte{});
  desk.user_key('C', false);
  EXPECT_EQ(gelebt(), (Texte{"a", "a", "a+b", "a+b+c"}));
  EXPECT_EQ(ergebnis(), Texte{"a+b+c"});
  tipp('D');
  EXPECT_EQ(ergebnis(), Texte{"a+b+c"});
}

TEST_F(TastenAufnahmeTest, ASideButtonIsRecordedAndSwallowedBothWays) {
  aufnahme->start();
  desk.user_key(VK_LCONTROL, true);
  EXPECT_TRUE(klick("x1", true));
  EXPECT_TRUE(klick("x1", false));
  desk.user_key(VK_LCONTROL, false);
  EXPECT_EQ(gelebt(), (Texte{"ctrl", "ctrl+mouse_back"}));
  EXPECT_EQ(ergebnis(), Texte{"ctrl+mouse_back"});
}

TEST_F(TastenAufnahmeTest, ShiftAndTheGerman7KeyAreRecordedAsTheDigit) {
  const Pid de = desk.add_process({.layout = LAYOUT_GERMAN});
  desk.user_activates(desk.add_window({.pid = de}));
  aufnahme->start();
  desk.user_key(VK_LSHIFT, true);
  desk.user_key('7', true);
  desk.user_key(VK_LSHIFT, false);
  desk.user_key('7', false);
  EXPECT_EQ(ergebnis(), Texte{"shift+7"});
}

TEST_F(TastenAufnahmeTest, ALeftClickCancelsAndReachesNoWindow) {
  aufnahme->start();
  EXPECT_TRUE(klick("left", true));
  EXPECT_EQ(ergebnis(), Texte{""});
  EXPECT_FALSE(klick("left", false));  // the hooks are gone by then
}

TEST_F(TastenAufnahmeTest, TheReleaseOfTheClickThatStartedTheRecordingPasses) {
  desk.user_button("left", true);
  aufnahme->start();
  EXPECT_FALSE(klick("left", false));
  EXPECT_EQ(ergebnis(), Texte{});
}

TEST_F(TastenAufnahmeTest, ClicksInsideTheFreeAreaPassUnrecordedItsRightAndBottomEdgesAreOutside) {
  aufnahme->setze_freiflaeche(Flaeche{100, 200, 50, 20});
  struct Fall {
    POINT at;
    bool drinnen;
  };
  for (const Fall& f : std::vector<Fall>{{{100, 200}, true},
                                         {{149, 219}, true},
                                         {{150, 205}, false},
                                         {{120, 220}, false},
                                         {{99, 205}, false}}) {
    EXPECT_EQ(aufnahme->in_freiflaeche(f.at.x, f.at.y), f.drinnen) << f.at.x << "," << f.at.y;
  }
  aufnahme->start();
  EXPECT_FALSE(klick("left", true, {100, 200}));
  EXPECT_FALSE(klick("left", false, {500, 500}));  // passes wherever it ends
  EXPECT_EQ(ergebnis(), Texte{});
  EXPECT_TRUE(klick("right", true, {150, 205}));
  EXPECT_TRUE(klick("right", false, {150, 205}));
  EXPECT_EQ(ergebnis(), Texte{"mouse_right"});
  aufnahme->setze_freiflaeche(std::nullopt);
  EXPECT_FALSE(aufnahme->in_freiflaeche(100, 200));
}

// A release the hook never hears: once the key was held long enough and
// the system reports it up, the watch lets it go.
TEST_F(TastenAufnahmeTest, TheWatchRepairsALostRelease) {
  aufnahme->start();
  desk.user_key(VK_LCONTROL, true);
  desk.user_key('A', true);
  desk.user_key_lost('A');
  desk.user_key(VK_LCONTROL, false);
  desk.clock().advance(Micros(100'000));  // held too shortly to count as lost
  EXPECT_EQ(ergebnis(), Texte{});
  desk.clock().advance(Micros(350'000));
  EXPECT_EQ(warte_auf_wache(), Texte{"ctrl+a"});
}

TEST_F(TastenAufnahmeTest, StopBeforeAnyKeyEndsWithoutAResult) {
  aufnahme->start();
  aufnahme->stop();
  tipp('A');
  EXPECT_EQ(ergebnis(), Texte{});
  EXPECT_EQ(gelebt(), Texte{});
}

TEST_F(TastenAufnahmeTest, AFailingFinishStillEndsTheRecordingAndIsReported) {
  std::vector<std::string> gemeldet;
  setze_protokoll([&](std::string_view kontext, std::exception_ptr) { gemeldet.emplace_back(kontext); });
  fertig_wirft = true;
  aufnahme->start();
  tipp('A');
  tipp('B');
  setze_protokoll({});
  EXPECT_EQ(ergebnis(), Texte{"a"});
  EXPECT_EQ(gemeldet, Texte{"hotkey_aufnahme"});
  EXPECT_EQ(gelebt(), Texte{"a"});
}

}  // namespace
}  // namespace quorvel::hotkeys
