#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "data_folders.h"
#include "notes/sprachnotizen/ordnerwache.h"
#include "platform/sim/ordner_meldung.h"

namespace ow = quorvel::sprachnotizen::ordnerwache;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class Ordnerwache : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    ordner = work() / "Notizen";
    fs::create_directories(ordner / ".papierkorb");
  }

  std::function<void()> zaehler() {
    return [this] {
      std::lock_guard l(m);
      ++rufe;
      cv.notify_all();
    };
  }
  bool warte_auf_rufe(int n) {
    std::unique_lock l(m);
    return cv.wait_for(l, 60s, [&] { return rufe >= n; });
  }
  int gerufen() {
    std::lock_guard l(m);
    return rufe;
  }
  ow::Optionen sim_optionen() {
    ow::Optionen o;
    o.meldungen = sim;
    o.ruhe_s = 0.0;
    o.neuversuch_s = 0.01;
    return o;
  }
  void schreiben(const fs::path& p, const std::string& inhalt = "Notiz") { std::ofstream(p) << inhalt; }

  fs::path ordner;
  std::shared_ptr<quorvel::platform::sim::OrdnerMeldungen> sim = std::make_shared<quorvel::platform::sim::OrdnerMeldungen>();
  std::mutex m;
  std::condition_variable cv;
  int rufe = 0;
};

}  // namespace

TEST_F(Ordnerwache, ANoteWrittenElsewhereIsToldOnceWithTheSystemNotification) {
  ow::Ordnerwache w(ordner, zaehler());
  w.starten();
  ASSERT_TRUE(w.laeuft());
  schreiben(ordner / "von aussen.md");
  EXPECT_TRUE(warte_auf_rufe(1));
  w.stoppen();
  EXPECT_FALSE(w.laeuft());
}

TEST_F(Ordnerwache, OnlyChangesOfNotesAreTold) {
  schreiben(ordner / "a.md");
  ow::Ordnerwache w(ordner, zaehler(), sim_optionen());
  w.starten();
  ASSERT_TRUE(sim->warte_auf_warten(1));
  struct Schritt {
    const char* was;
    std::function<void()> tun;
    int rufe;
  };
  const Schritt schritte[] = {
      {"a text file", [&] { schreiben(ordner / "b.txt"); }, 0},
      {"a.md to a.MD", [&] { fs::rename(ordner / "a.md", ordner / "a.MD"); }, 1},
      {"x.TXT", [&] { schreiben(ordner / "x.TXT"); }, 0},
      {"x.TXT to x.MD", [&] { fs::rename(ordner / "x.TXT", ordner / "x.MD"); }, 1},
      {"into the trash", [&] { fs::rename(ordner / "a.MD", ordner / ".papierkorb" / "a.MD"); }, 1},
      {"the owner's own write", [&] { schreiben(ordner / "c.md"), w.bekannt_machen(); }, 0},
      {"a note's content", [&] { schreiben(ordner / "c.md", "länger als vorher"); }, 1},
      {"a subfolder's note", [&] { fs::create_directories(ordner / "u"), schreiben(ordner / "u" / "d.md"); }, 0},
  };
  int erwartet = 0;
  int wartet = sim->warten_zahl();
  for (const auto& s : schritte) {
    s.tun();
    sim->aendern();
    // Waiting again, the watcher has done both comparisons of this change.
    ASSERT_TRUE(sim->warte_auf_warten(++wartet)) << s.was;
    erwartet += s.rufe;
    EXPECT_EQ(gerufen(), erwartet) << s.was;
  }
}

TEST_F(Ordnerwache, ADeletedFolderIsToldAndItsParentWatched) {
  ow::Ordnerwache w(ordner, zaehler(), sim_optionen());
  w.starten();
  ASSERT_TRUE(sim->warte_auf_beobachtet(1));
  fs::remove_all(ordner);
  sim->aendern();
  EXPECT_TRUE(warte_auf_rufe(1));
  ASSERT_TRUE(sim->warte_auf_beobachtet(2));
  EXPECT_EQ(sim->beobachtet()[1], work());
  // Made again: told, and the watch goes back to it.
  fs::create_directories(ordner);
  sim->aendern();
  EXPECT_TRUE(warte_auf_rufe(2));
  ASSERT_TRUE(sim->warte_auf_beobachtet(3));
  EXPECT_EQ(sim->beobachtet()[2], ordner);
}

TEST_F(Ordnerwache, FailingStepsOfTheNotification) {
  // Two failed set-ups are retried; a failed re-arming starts over.
  sim->einrichten_scheitert = 2;
  sim->neu_scharf_scheitert = 1;
  ow::Ordnerwache w(ordner, zaehler(), sim_optionen());
  w.starten();
  ASSERT_TRUE(sim->warte_auf_beobachtet(3));
  sim->aendern();
  ASSERT_TRUE(sim->warte_auf_beobachtet(4));
  schreiben(ordner / "n.md");
  sim->aendern();
  EXPECT_TRUE(warte_auf_rufe(1));
  EXPECT_TRUE(w.laeuft());
  // A failed wait ends the watch.
  w.stoppen();
  sim->warten_scheitert = 1;
  ow::Ordnerwache zweite(ordner, zaehler(), sim_optionen());
  zweite.starten();
  for (int i = 0; i < 6000 && zweite.laeuft(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(zweite.laeuft());
}

TEST_F(Ordnerwache, StartStopAndACallbackThatStopsOrFails) {
  ow::Ordnerwache w(ordner, [this] {
    zaehler()();
    throw std::runtime_error("kaputt");
  }, sim_optionen());
  EXPECT_FALSE(w.laeuft());
  w.starten();
  w.starten();
  ASSERT_TRUE(sim->warte_auf_beobachtet(1));
  for (int i = 1; i <= 2; ++i) {
    schreiben(ordner / (std::to_string(i) + ".md"));
    sim->aendern();
    EXPECT_TRUE(warte_auf_rufe(i));
  }
  EXPECT_TRUE(w.laeuft());
  EXPECT_EQ(sim->beobachtet().size(), 1u);
  w.stoppen();
  w.stoppen();
  EXPECT_FALSE(w.laeuft());

  std::unique_ptr<ow::Ordnerwache> selbst;
  selbst = std::make_unique<ow::Ordnerwache>(ordner, [&] {
    selbst->stoppen();
    zaehler()();
  }, sim_optionen());
  selbst->starten();
  ASSERT_TRUE(sim->warte_auf_beobachtet(2));
  schreiben(ordner / "3.md");
  sim->aendern();
  EXPECT_TRUE(warte_auf_rufe(3));
  for (int i = 0; i < 6000 && selbst->laeuft(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(selbst->laeuft());
}

TEST_F(Ordnerwache, WithoutANotificationItCompares) {
  auto o = sim_optionen();
  o.meldungen = nullptr;
  o.vergleich_s = 0.05;
  ow::Ordnerwache w(ordner, zaehler(), o);
  w.starten();
  schreiben(ordner / "n.md");
  EXPECT_TRUE(warte_auf_rufe(1));
  w.stoppen();
  EXPECT_FALSE(w.laeuft());
}

TEST(OrdnerwacheSignatur, WhatTheSummaryHolds) {
  const auto ordner = quorvel::testing::fresh_directory("sig");
  const auto leer = ow::signatur(ordner / "fehlt");
  ASSERT_EQ(leer.size(), 2u);
  for (const auto& e : leer) {
    EXPECT_FALSE(e.name);
    EXPECT_EQ(e.groesse, -1);
  }
  std::ofstream(ordner / ".versteckt.md") << "abc";
  std::ofstream(ordner / "a.txt") << "x";
  fs::create_directories(ordner / "ordner.Md");
  const auto s = ow::signatur(ordner);
  std::vector<std::string> namen;
  for (const auto& e : s) namen.push_back(e.name.value_or("-"));
  // The trash is missing, so it is one entry without a name.
  EXPECT_EQ(namen, (std::vector<std::string>{".versteckt.md", "ordner.Md", "-"}));
  EXPECT_EQ(s[0].groesse, 3);
}
