#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "files/konverter/fehler.h"
#include "hilfe.h"

using namespace wachordner_test;
using Json = nlohmann::ordered_json;
using quorvel::konverter::fehler::KonverterAbbruch;

namespace {

class WachordnerLauf : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    ordner = work() / "Eingang";
    fs::create_directories(ordner);
    zpfad = work() / "wachordner.json";
  }
  std::unique_ptr<wo::Wachordner> bauen(double stabil_s = wo::STABIL_S) {
    auto o = optionen(uhren, stabil_s);
    o.bei_ereignis = [this](const std::string& p, const std::string& s, const std::string& e) { ereignisse(p, s, e); };
    if (frei) o.frei = frei;
    return std::make_unique<wo::Wachordner>(ordner, zpfad, verarbeiter, o);
  }
  Json eintrag(const fs::path& p) const { return Json::parse(lies(zpfad))["dateien"][wo::schluessel_von(p.string())]; }

  fs::path ordner, zpfad;
  Uhren uhren;
  std::shared_ptr<Verarbeiter> verarbeiter = std::make_shared<Verarbeiter>();
  Ereignisse ereignisse;
  std::function<bool(const std::string&)> frei;
};

}  // namespace

TEST_F(WachordnerLauf, AFinishedFileIsTakenOnceAfterFourStableSecondsAcrossARebuild) {
  const auto a = ordner / "a.mp3";
  schreibe(a, 3, 1000);
  schreibe(ordner / "notiz.txt", 3, 1000);
  {
    auto w = bauen();
    EXPECT_EQ(w->tick(), 0);
    uhren.weiter(3.9);
    EXPECT_EQ(w->tick(), 0);
    uhren.weiter(0.1);
    EXPECT_EQ(w->tick(), 1);
    uhren.weiter(100);
    EXPECT_EQ(w->tick(), 0);
    EXPECT_EQ(w->zahlen(), std::make_pair(1, 0));
  }
  auto w = bauen();
  w->tick();
  uhren.weiter(10);
  EXPECT_EQ(w->tick(), 0);
  EXPECT_EQ(verarbeiter->aufrufe(), std::vector<std::string>{a.string()});
  EXPECT_EQ(ereignisse.zeilen(),
            (std::vector<std::string>{"laeuft|" + a.string() + "|", "fertig|" + a.string() + "|" + a.string() + ".txt"}));
  EXPECT_EQ(eintrag(a)["status"], "fertig");
}

TEST_F(WachordnerLauf, AGrowingFileStartsItsWaitAgainAndAnEmptyOneIsNeverTaken) {
  const auto a = ordner / "a.wav";
  schreibe(a, 3, 1000);
  schreibe(ordner / "leer.mp3", 0, 1000);
  auto w = bauen();
  w->tick();
  uhren.weiter(3);
  schreibe(a, 5, 1000);
  EXPECT_EQ(w->tick(), 0);
  uhren.weiter(3);
  EXPECT_EQ(w->tick(), 0);
  uhren.weiter(1);
  EXPECT_EQ(w->tick(), 1);
  uhren.weiter(100);
  EXPECT_EQ(w->tick(), 0);
  EXPECT_EQ(verarbeiter->aufrufe(), std::vector<std::string>{a.string()});
}

TEST_F(WachordnerLauf, AFileStillOpenForWritingWaitsUntilItIsFree) {
  const auto a = ordner / "a.mp4";
  schreibe(a, 3, 1000);
  std::atomic<bool> offen{true};
  frei = [&](const std::string&) { return !offen.load(); };
  auto w = bauen();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(w->tick(), 0);
    uhren.weiter(5);
  }
  offen = false;
  EXPECT_EQ(w->tick(), 1);
}

TEST_F(WachordnerLauf, StockStaysUntouchedWhileCopiedAndMovedInFilesAreTaken) {
  const std::int64_t ein = jetzt_echt_ns() + std::int64_t{1000} * 1000000000;
  uhren.ein_ns = ein;
  const auto alt = ordner / "alt.mp3";
  schreibe(alt, 3, 1000);
  auto w = bauen();
  w->neu_beginnen();
  // Copied: born now, but with a modification time after the switch-on too.
  const auto kopie = ordner / "kopie.mp3";
  schreibe(kopie, 3, ein + 5);
  w->tick();
  // Moved in from elsewhere on the disk: both its dates stay old.
  const auto draussen = work() / "bewegt.mp3";
  schreibe(draussen, 3, 1000);
  fs::rename(draussen, ordner / "bewegt.mp3");
  w->tick();
  uhren.weiter(5);
  EXPECT_EQ(w->tick(), 2);
  uhren.weiter(5);
  EXPECT_EQ(w->tick(), 0);
  EXPECT_EQ(verarbeiter->aufrufe(), (std::vector<std::string>{(ordner / "bewegt.mp3").string(), kopie.string()}));
}

TEST_F(WachordnerLauf, FilesGoInOrderOfArrivalThenByPath) {
  const std::int64_t spaeter = jetzt_echt_ns() + std::int64_t{3600} * 1000000000;
  schreibe(ordner / "c.mp3", 3, spaeter + 2000);
  schreibe(ordner / "b.mp3", 3, spaeter + 1000);
  schreibe(ordner / "a.mp3", 3, spaeter + 2000);
  auto w = bauen();
  w->tick();
  uhren.weiter(4);
  EXPECT_EQ(w->tick(), 3);
  EXPECT_EQ(verarbeiter->aufrufe(),
            (std::vector<std::string>{(ordner / "b.mp3").string(), (ordner / "a.mp3").string(),
                                      (ordner / "c.mp3").string()}));
}

TEST_F(WachordnerLauf, AMissingFolderIsTriedAgainAfterThirtySecondsOrWhenAsked) {
  fs::remove(ordner);
  auto w = bauen();
  EXPECT_EQ(w->tick(), 0);
  EXPECT_EQ(w->status(), "ordnerFehlt");
  fs::create_directories(ordner);
  uhren.weiter(29);
  w->tick();
  EXPECT_EQ(w->status(), "ordnerFehlt");
  uhren.weiter(1);
  w->tick();
  EXPECT_EQ(w->status(), "laeuft");

  fs::remove(ordner);
  w->tick();
  EXPECT_EQ(w->status(), "ordnerFehlt");
  fs::create_directories(ordner);
  w->jetzt_pruefen();
  w->tick();
  EXPECT_EQ(w->status(), "laeuft");
}

TEST_F(WachordnerLauf, AFailingFileIsTriedThreeTimesAndAChangedOneStartsAfresh) {
  const auto a = ordner / "a.mp3";
  schreibe(a, 3, 1000);
  verarbeiter->tun([](const std::string&, const std::function<bool()>&) -> std::string {
    throw std::runtime_error("kaputt");
  });
  auto w = bauen();
  w->tick();
  uhren.weiter(4);
  const double start = uhren.wand.load();
  EXPECT_EQ(w->tick(), 1);
  EXPECT_EQ(eintrag(a)["versuche"], 1);
  EXPECT_EQ(eintrag(a)["naechster_versuch"], start + 60);
  EXPECT_EQ(eintrag(a)["grund"], "runtime_error");
  for (const double warte : {60.0, 300.0}) {
    uhren.weiter(warte - 1);
    EXPECT_EQ(w->tick(), 0) << warte;
    uhren.weiter(1);
    EXPECT_EQ(w->tick(), 1) << warte;
  }
  EXPECT_EQ(eintrag(a)["status"], "fehler");
  EXPECT_EQ(eintrag(a)["versuche"], 3);
  uhren.weiter(10000);
  EXPECT_EQ(w->tick(), 0);
  EXPECT_EQ(ereignisse.zeilen().size(), 6u);
  EXPECT_EQ(ereignisse.zeilen().back(), "fehler|" + a.string() + "|");
  EXPECT_EQ(w->zahlen(), std::make_pair(0, 0));

  schreibe(a, 4, 2000);
  w->tick();
  uhren.weiter(4);
  EXPECT_EQ(w->tick(), 1);
  EXPECT_EQ(eintrag(a)["versuche"], 1);
}

TEST_F(WachordnerLauf, WithoutATextTargetTheFileWaitsAndNothingIsTakenForAMinute) {
  const auto a = ordner / "a.mp3";
  const auto b = ordner / "b.mp3";
  schreibe(a, 3, 1000);
  schreibe(b, 3, 1000);
  verarbeiter->tun([](const std::string&, const std::function<bool()>&) -> std::string { throw wo::KeinZiel(); });
  auto w = bauen();
  w->tick();
  uhren.weiter(4);
  const double jetzt = uhren.wand.load();
  EXPECT_EQ(w->tick(), 1);
  EXPECT_EQ(w->status(), "keinZiel");
  EXPECT_EQ(eintrag(a)["status"], "wartet");
  EXPECT_EQ(eintrag(a)["naechster_versuch"], jetzt + 60);
  EXPECT_EQ(ereignisse.zeilen(), std::vector<std::string>{"laeuft|" + a.string() + "|"});
  uhren.weiter(30);
  EXPECT_EQ(w->tick(), 0);
  EXPECT_EQ(w->status(), "laeuft");
  w->jetzt_pruefen();
  EXPECT_EQ(w->tick(), 1);
  EXPECT_EQ(verarbeiter->aufrufe(), (std::vector<std::string>{a.string(), b.string()}));
  uhren.weiter(60);
  verarbeiter->tun({});
  EXPECT_EQ(w->tick(), 2);
  EXPECT_EQ(w->zahlen(), std::make_pair(2, 0));
}

TEST_F(WachordnerLauf, ACancelledFileWaitsUncountedAndACallbackErrorChangesNothing) {
  const auto a = ordner / "a.mp3";
  schreibe(a, 3, 1000);
  verarbeiter->tun([](const std::string&, const std::function<bool()>&) -> std::string { throw KonverterAbbruch(); });
  auto o = optionen(uhren);
  o.bei_ereignis = [](const std::string&, const std::string&, const std::string&) { throw std::logic_error("x"); };
  wo::Wachordner w(ordner, zpfad, verarbeiter, o);
  w.tick();
  uhren.weiter(4);
  EXPECT_EQ(w.tick(), 1);
  EXPECT_EQ(eintrag(a)["status"], "wartet");
  EXPECT_EQ(eintrag(a)["naechster_versuch"], 0);
  EXPECT_EQ(eintrag(a)["versuche"], 0);
  verarbeiter->tun({});
  EXPECT_EQ(w.tick(), 1);
  EXPECT_EQ(eintrag(a)["status"], "fertig");
}

TEST_F(WachordnerLauf, StoppingCancelsTheRunningFileWhichComesBackAtTheNextStart) {
  const auto a = ordner / "a.mp3";
  schreibe(a, 3, 1000);
  std::atomic<bool> abbrechen_gesehen{false};
  verarbeiter->tun([&](const std::string&, const std::function<bool()>& abbruch) -> std::string {
    while (!abbruch()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    abbrechen_gesehen = true;
    throw KonverterAbbruch();
  });
  auto w = bauen(0.0);
  w->starten();
  const auto ab = w->ab_ns();
  w->starten();
  EXPECT_TRUE(w->laeuft());
  ASSERT_TRUE(verarbeiter->warte_auf_aufrufe(1, [&] { w->jetzt_pruefen(); }));
  w->stoppen();
  EXPECT_TRUE(abbrechen_gesehen.load());
  EXPECT_FALSE(w->laeuft());
  EXPECT_EQ(w->status(), "aus");
  EXPECT_EQ(eintrag(a)["status"], "wartet");
  EXPECT_EQ(ereignisse.zeilen().size(), 1u);

  verarbeiter->tun({});
  w->starten();
  EXPECT_EQ(w->ab_ns(), ab);
  ASSERT_TRUE(ereignisse.warte_auf(3));
  EXPECT_EQ(ereignisse.zeilen().back(), "fertig|" + a.string() + "|" + a.string() + ".txt");
  EXPECT_EQ(verarbeiter->hoechstens(), 1);
}

TEST_F(WachordnerLauf, AWorkerStillFinishingIsJoinedBeforeTheNextOneStarts) {
  const auto a = ordner / "a.mp3";
  schreibe(a, 3, 1000);
  std::mutex m;
  std::condition_variable cv;
  bool los = false;
  verarbeiter->tun([&](const std::string& p, const std::function<bool()>&) {
    std::unique_lock l(m);
    cv.wait(l, [&] { return los; });
    return p + ".txt";
  });
  auto w = bauen(0.0);
  w->starten();
  ASSERT_TRUE(verarbeiter->warte_auf_aufrufe(1, [&] { w->jetzt_pruefen(); }));
  w->stoppen(0.01);
  EXPECT_FALSE(w->laeuft());
  std::thread neu([&] { w->starten(); });
  {
    std::lock_guard l(m);
    los = true;
  }
  cv.notify_all();
  neu.join();
  EXPECT_TRUE(w->laeuft());
  ASSERT_TRUE(ereignisse.warte_auf(2));
  w->stoppen();
  EXPECT_EQ(verarbeiter->hoechstens(), 1);
  EXPECT_EQ(verarbeiter->aufrufe().size(), 1u);
}

TEST_F(WachordnerLauf, StoppingFromTheEventCallbackDoesNotWaitForItself) {
  schreibe(ordner / "a.mp3", 3, 1000);
  std::unique_ptr<wo::Wachordner> w;
  auto o = optionen(uhren, 0.0);
  o.bei_ereignis = [&](const std::string& p, const std::string& s, const std::string& e) {
    if (s == "fertig") w->stoppen();
    ereignisse(p, s, e);
  };
  w = std::make_unique<wo::Wachordner>(ordner, zpfad, verarbeiter, o);
  w->starten();
  ASSERT_TRUE(verarbeiter->warte_auf_aufrufe(1, [&] { w->jetzt_pruefen(); }));
  ASSERT_TRUE(ereignisse.warte_auf(2));
  EXPECT_FALSE(w->laeuft());
  w.reset();
}

// A worker that stopped itself is still inside its callback: the owner's
// end waits for it, so nothing of the owner's is touched once it is gone.
TEST_F(WachordnerLauf, TheEndWaitsForACallbackThatStoppedItsOwnWorker) {
  schreibe(ordner / "a.mp3", 3, 1000);
  std::unique_ptr<wo::Wachordner> w;
  std::mutex m;
  std::condition_variable cv;
  bool drinnen = false, offen = false;
  std::atomic<bool> rueckruf_zu_ende{false};
  auto o = optionen(uhren, 0.0);
  o.bei_ereignis = [&](const std::string&, const std::string& s, const std::string&) {
    if (s != "fertig") return;
    w->stoppen();
    std::unique_lock l(m);
    drinnen = true;
    cv.notify_all();
    cv.wait(l, [&] { return offen; });
    rueckruf_zu_ende = true;
  };
  w = std::make_unique<wo::Wachordner>(ordner, zpfad, verarbeiter, o);
  w->starten();
  ASSERT_TRUE(verarbeiter->warte_auf_aufrufe(1, [&] { w->jetzt_pruefen(); }));
  {
    std::unique_lock l(m);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(60), [&] { return drinnen; }));
  }
  std::thread oeffner([&] {
    std::lock_guard l(m);
    offen = true;
    cv.notify_all();
  });
  w.reset();
  EXPECT_TRUE(rueckruf_zu_ende.load());
  oeffner.join();
}

TEST_F(WachordnerLauf, AWatchThatCannotBeBuiltLeavesThePeriodicPasses) {
  schreibe(ordner / "a.mp3", 3, 1000);
  auto o = optionen(uhren, 0.0);
  o.wache_fabrik = [](const fs::path&, std::function<void()>) -> std::unique_ptr<wo::Wache> {
    throw std::runtime_error("keine Meldungen");
  };
  o.takt_s = 0.01;
  wo::Wachordner w(ordner, zpfad, verarbeiter, o);
  w.starten();
  EXPECT_TRUE(w.laeuft());
  ASSERT_TRUE(verarbeiter->warte_auf_aufrufe(1));
  w.stoppen();
}

TEST_F(WachordnerLauf, AFileThatWasRunningWhenTheProgramEndedIsTakenAgainWithItsAttempts) {
  const auto a = ordner / "a.mp3";
  schreibe(a, 3, 1000);
  // Switched on after the file arrived: only its entry brings it back.
  uhren.ein_ns = jetzt_echt_ns() + std::int64_t{1000} * 1000000000;
  {
    auto w = bauen();
    w->neu_beginnen();
  }
  Json d = Json::parse(lies(zpfad));
  d["dateien"][wo::schluessel_von(a.string())] = {
      {"pfad", a.string()}, {"fingerabdruck", "3:1000"}, {"status", "laeuft"}, {"versuche", 2}};
  std::ofstream(zpfad, std::ios::binary) << d.dump();
  auto w = bauen();
  w->tick();
  uhren.weiter(4);
  EXPECT_EQ(w->tick(), 1);
  EXPECT_EQ(eintrag(a)["status"], "fertig");
  EXPECT_EQ(eintrag(a)["versuche"], 2);
}
