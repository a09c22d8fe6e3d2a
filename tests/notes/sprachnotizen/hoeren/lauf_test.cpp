#include "notes/sprachnotizen/hoeren/lauf.h"

#include "core/fadennamen.h"
#include "notes/sprachnotizen/hoeren/pruefer.h"
#include "protokoll.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>

namespace quorvel::sprachnotizen::hoeren {
namespace {

using namespace std::chrono_literals;

class FakeQuelle final : public Audioquelle {
 public:
  std::string name() const override { return name_; }
  void starten(std::function<void(Audio)> b, std::function<void(const std::string&)> e) override {
    bei_block = std::move(b);
    bei_ende = std::move(e);
    offen = true;
  }
  void stoppen() override {
    offen = false;
    ++stopps;
  }
  std::string name_;
  std::function<void(Audio)> bei_block;
  std::function<void(const std::string&)> bei_ende;
  std::atomic<bool> offen{false};
  std::atomic<int> stopps{0};
};

using testing::Protokoll;

bool testing_bis(const std::function<bool()>& b) {
  const auto ende = std::chrono::steady_clock::now() + 60s;
  while (!b()) {
    if (std::chrono::steady_clock::now() > ende) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class NotizLauschLauf : public ::testing::Test {
 protected:
  NotizLauschLauf() {
    Rueckrufe r;
    r.bei_phase = [this](const std::string& p) { protokoll.add("phase " + p); };
    r.bei_ende = [this](const std::string& g) { protokoll.add("ende " + g); };
    r.bei_aufnahme = [this](const Audio& a) {
      laenge = a.size();
      protokoll.add("aufnahme");
    };
    lauscher = std::make_unique<Lauscher>(LauschKonfig{}, pruefer, [this] { return uhr->seconds(); }, r);
  }
  std::unique_ptr<LauschLauf> lauf(LaufOptionen o = {}) {
    o.uhr = uhr;
    return std::make_unique<LauschLauf>(*lauscher, quelle, o);
  }

  std::shared_ptr<platform::VirtualClock> uhr = std::make_shared<platform::VirtualClock>();
  SofortPruefer pruefer{[](const Audio&) { return std::string(); }};
  FakeQuelle quelle;
  Protokoll protokoll;
  std::atomic<std::size_t> laenge{0};
  std::unique_ptr<Lauscher> lauscher;
};

TEST_F(NotizLauschLauf, StopDeliversTheRunningRecordingWithEverythingHeard) {
  quelle.name_ = "";
  auto l = lauf();
  EXPECT_FALSE(l->laeuft());
  l->starten();
  EXPECT_TRUE(l->laeuft());
  EXPECT_EQ(lauscher->mikro(0).name, "Mikrofon");
  ASSERT_EQ(l->status()->size(), 1u);
  l->befehl("manuell");
  ASSERT_TRUE(protokoll.warte_auf("phase hoert_zu"));
  for (int i = 0; i < 10; ++i) quelle.bei_block(Audio(320, 0.01f));
  // The service's continuous save reads the recording from its own thread.
  ASSERT_TRUE(testing_bis([&] { return l->aufnahme_bisher() && l->aufnahme_bisher()->anzahl() == 10; }));
  EXPECT_GT(l->pegel(), 0.0);
  const auto gesichert = l->aufnahme_bisher();
  EXPECT_GE(l->hoechststand(), 1u);
  l->stoppen();
  EXPECT_FALSE(l->aufnahme_bisher());
  EXPECT_EQ(gesichert->anzahl(), 10u);
  EXPECT_FALSE(l->laeuft());
  EXPECT_EQ(protokoll.anzahl("ende Knopf"), 1u);
  EXPECT_EQ(protokoll.anzahl("aufnahme"), 1u);
  EXPECT_EQ(laenge, 3200u);
  EXPECT_FALSE(quelle.offen);
  // A command after the end never runs.
  l->befehl("manuell");
  EXPECT_EQ(protokoll.anzahl("phase hoert_zu"), 1u);
}

TEST_F(NotizLauschLauf, StopWithoutAThreadRunsTheQueuedCommandsOnce) {
  auto l = lauf();
  l->befehl("manuell");
  l->stoppen();
  EXPECT_EQ(quelle.stopps, 2);
  // manuell started a recording on the default track; beenden found it empty.
  EXPECT_EQ(protokoll.alle(), (std::vector<std::string>{"phase hoert_zu", "ende Knopf", "phase lauscht"}));
}

TEST_F(NotizLauschLauf, AMalformedCommandFailsItsPassOnly) {
  quelle.name_ = "USB";
  auto l = lauf();
  l->starten();
  l->befehl("weckwort");  // no flag
  l->befehl("unbekannt", {true});
  l->befehl("weckwort", {false});
  l->befehl("manuell");
  ASSERT_TRUE(protokoll.warte_auf("phase hoert_zu"));
  l->stoppen(false);
  EXPECT_FALSE(lauscher->konfig().weckwort_an);
  EXPECT_EQ(lauscher->mikro(0).name, "USB");
  // Without saving, the recording is not ended by the stop.
  EXPECT_EQ(protokoll.anzahl("ende Knopf"), 0u);
}

TEST_F(NotizLauschLauf, ASourceThatEndsEndsTheRecordingAndMayStopTheRun) {
  std::string grund_gesehen;
  LauschLauf* selbst = nullptr;
  LaufOptionen o;
  o.bei_quelle_weg = [&](const std::string& g) {
    grund_gesehen = g;
    selbst->stoppen();  // from the listening thread itself: must not wait for itself
    protokoll.add("weg");
  };
  auto l = lauf(o);
  selbst = l.get();
  l->starten();
  l->befehl("manuell");
  ASSERT_TRUE(protokoll.warte_auf("phase hoert_zu"));
  for (int i = 0; i < 5; ++i) quelle.bei_block(Audio(320, 0.01f));
  quelle.bei_ende("Gerät entfernt");
  ASSERT_TRUE(protokoll.warte_auf("weg"));
  EXPECT_EQ(protokoll.anzahl("ende Mikrofon weg"), 1u);
  EXPECT_EQ(grund_gesehen, "Gerät entfernt");
  l.reset();  // joins the thread that stopped itself
  EXPECT_EQ(protokoll.anzahl("aufnahme"), 1u);
  EXPECT_EQ(laenge, 1600u);
}

}  // namespace
}  // namespace quorvel::sprachnotizen::hoeren

namespace quorvel::sprachnotizen::hoeren {
namespace {

TEST_F(NotizLauschLauf, StoppersOnSeveralThreadsEndTheRunOnceTogether) {
  for (int runde = 0; runde < 20; ++runde) {
    SCOPED_TRACE(runde);
    auto l = lauf();
    l->starten();
    l->befehl("manuell");
    ASSERT_TRUE(testing_bis([&] { return l->aufnahme_bisher() != nullptr; }));
    quelle.bei_block(Audio(320, 0.01f));
    const auto vorher = protokoll.anzahl("aufnahme");
    std::atomic<int> bereit{0};
    std::vector<std::thread> stopper;
    for (int i = 0; i < 8; ++i) {
      stopper.emplace_back([&] {
        ++bereit;
        while (bereit < 8) std::this_thread::yield();
        l->stoppen();
      });
    }
    for (auto& t : stopper) t.join();
    EXPECT_FALSE(l->laeuft());
    EXPECT_FALSE(quelle.offen);
    EXPECT_EQ(protokoll.anzahl("aufnahme"), vorher + 1);
    l.reset();
    lauscher->auswertung_fertig();
  }
}

// The owner may drop the run from one of the run's own callbacks. Its thread
// cannot wait for itself: it winds down on the state it shares and leaves
// the listener alone, so a command still queued behind never runs, and a
// source calling in late reaches nothing that is gone.
TEST_F(NotizLauschLauf, ARunDroppedFromItsOwnThreadLeavesTheListenerAlone) {
  std::unique_ptr<LauschLauf> l;
  LaufOptionen o;
  o.bei_quelle_weg = [&](const std::string&) {
    l->befehl("manuell");
    l.reset();
    protokoll.add("weg");
  };
  l = lauf(o);
  l->starten();
  const auto spaeter_block = quelle.bei_block;
  quelle.bei_ende("Gerät entfernt");
  ASSERT_TRUE(protokoll.warte_auf("weg"));
  ASSERT_TRUE(testing_bis([] { return fadennamen::lebende("sprachnotizen-hoeren").empty(); }));
  // A run ended here joins the thread left behind.
  lauf().reset();
  spaeter_block(Audio(320, 0.01f));
  EXPECT_EQ(protokoll.anzahl("phase hoert_zu"), 0u);
  EXPECT_EQ(protokoll.anzahl("ende Mikrofon weg"), 0u);  // nothing was recording
}

// Destroying a run whose thread hangs in a callback waits only its bound.
// What the listener needs stays alive through `halten` until the thread
// has ended, and the thread runs no further command on the listener.
TEST_F(NotizLauschLauf, DestroyingARunStuckInACallbackWaitsOnlyItsBound) {
  std::mutex m;
  std::condition_variable cv;
  bool drin = false;
  bool los = false;
  LaufOptionen o;
  o.takt_s = 0.0;
  o.bei_takt = [&] {
    std::unique_lock lock(m);
    drin = true;
    cv.notify_all();
    cv.wait(lock, [&] { return los; });
  };
  auto halt = std::make_shared<int>(1);
  const std::weak_ptr<int> gehalten = halt;
  o.halten = std::move(halt);
  o.abschied_s = 0.5;
  auto l = lauf(std::move(o));
  l->starten();
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, 60s, [&] { return drin; }));
  }
  l->befehl("manuell");
  // On a thread of its own, so a destructor that waits for ever fails here
  // instead of hanging the suite.
  std::promise<void> weg;
  auto fertig = weg.get_future();
  std::thread zerstoerer([&] {
    l.reset();
    weg.set_value();
  });
  const bool rechtzeitig = fertig.wait_for(60s) == std::future_status::ready;
  const bool noch_gehalten = !gehalten.expired();
  {
    std::lock_guard lock(m);
    los = true;
    cv.notify_all();
  }
  zerstoerer.join();
  EXPECT_TRUE(rechtzeitig);
  EXPECT_TRUE(noch_gehalten) << "held while the thread is inside the callback";
  ASSERT_TRUE(testing_bis([&] { return gehalten.expired(); }));
  lauf().reset();  // joins the thread left behind
  EXPECT_EQ(protokoll.anzahl("phase hoert_zu"), 0u);
}

}  // namespace
}  // namespace quorvel::sprachnotizen::hoeren
