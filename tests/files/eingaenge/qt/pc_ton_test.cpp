#include "files/eingaenge/qt/eingaenge_bruecke.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSignalSpy>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <cmath>
#include <thread>

#include "core/file_ops.h"
#include "data_folders.h"
#include "files/eingaenge/pc_ton/pc_ton.h"
#include "gui_app.h"

namespace quorvel::eingaenge::bruecke {
namespace {

namespace fs = std::filesystem;

// A sound source the test plays into by hand.
struct Hand : pc_ton::Tonquelle {
  void start() override {}
  void stop() override {}
};

class PcTonBruecke : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    testing::gui_app();
    _zuruecksetzen();
  }
  void TearDown() override {
    file_ops::set_fault_injector({});
    tor(true);
    _zuruecksetzen();
    DataFolderTest::TearDown();
  }
  // Runs with a hand-played source and a recogniser that numbers its
  // sentences; `belegt` stands for a dictation in progress.
  PcTonFabrik fabrik() {
    return [this](auto satz, auto zustand, auto pegel) {
      pegel_melden = pegel;
      pc_ton::Optionen opt;
      opt.tonquelle = [this](pc_ton::Block b) {
        spielen = std::move(b);
        return std::make_unique<Hand>();
      };
      opt.belegt = [this] {
        // A door that answers late holds the start up; the test lets it go.
        std::unique_lock l(tor_m);
        tor_cv.wait(l, [this] { return tor_offen; });
        return belegt.load();
      };
      opt.bei_satz = std::move(satz);
      opt.bei_zustand = std::move(zustand);
      opt.bei_pegel = std::move(pegel);
      opt.zwischen_ordner = work() / "zwischen";
      opt.freier_platz = [](const fs::path&) { return std::int64_t{1} << 40; };
      return std::make_unique<pc_ton::PcTonMitschrift>(
          [this](const std::vector<float>&) { return pc_ton::Ergebnis(std::string("Satz ") + std::to_string(++saetze)); },
          std::move(opt));
    };
  }
  std::unique_ptr<EingaengeBruecke> bauen() {
    return std::make_unique<EingaengeBruecke>(nullptr, nullptr,
                                              Teile{.pc_ton_fabrik = fabrik(), .dokumente = work() / "ablage"});
  }
  // Two seconds of tone, then one of silence: one speech section.
  void sprechen() {
    std::vector<float> block(pc_ton::RAHMEN);
    for (int i = 0; i < 100; ++i) {
      for (std::size_t k = 0; k < block.size(); ++k) {
        block[k] = i < 66 ? static_cast<float>(0.1 * std::sin(0.05 * static_cast<double>(k))) : 0.0f;
      }
      spielen(block.data(), block.size());
    }
  }
  static bool warten_bis(const std::function<bool()>& fertig) {
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fertig()) {
      if (std::chrono::steady_clock::now() > ende) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  // Until the start's outcome is in: the start runs on a worker.
  static bool gestartet(const EingaengeBruecke& b) {
    return warten_bis([&] { return b.pcTonStatus() != "startet"; });
  }
  void tor(bool offen) {
    std::lock_guard l(tor_m);
    tor_offen = offen;
    tor_cv.notify_all();
  }

  pc_ton::Block spielen;
  std::function<void(double)> pegel_melden;
  std::atomic<bool> belegt{false};
  std::mutex tor_m;
  std::condition_variable tor_cv;
  bool tor_offen = true;
  int saetze = 0;
};

TEST_F(PcTonBruecke, WithoutTheDictationsRecognitionTheStartIsRefused) {
  EingaengeBruecke b;
  EXPECT_FALSE(b.pcTonVerfuegbar());
  b.pcTonStarten();
  EXPECT_EQ(b.pcTonStatus(), "fehler");
  EXPECT_EQ(b.pcTonFehler(), "nicht_bereit");
  EXPECT_TRUE(b.pcTonText().isEmpty());
  EXPECT_FALSE(b.pcTonVerfuegbar());  // no run object was kept
}

TEST_F(PcTonBruecke, ABusyDictationRefusesTheStart) {
  auto b = bauen();
  EXPECT_TRUE(b->pcTonVerfuegbar());
  belegt = true;
  b->pcTonStarten();
  ASSERT_TRUE(gestartet(*b));
  EXPECT_EQ(b->pcTonStatus(), "fehler");
  EXPECT_EQ(b->pcTonFehler(), "belegt");
  QCoreApplication::processEvents();  // the run's own queued reports agree
  EXPECT_EQ(b->pcTonStatus(), "fehler");
  EXPECT_EQ(b->pcTonFehler(), "belegt");
}

TEST_F(PcTonBruecke, ARunFromStartToSavedFiles) {
  auto b = bauen();
  QSignalSpy geaendert(b.get(), &EingaengeBruecke::pcTonGeaendert);
  QSignalSpy text(b.get(), &EingaengeBruecke::pcTonTextGeaendert);
  b->pcTonStarten();
  ASSERT_TRUE(gestartet(*b));
  ASSERT_EQ(b->pcTonStatus(), "laeuft");
  QCoreApplication::processEvents();
  geaendert.clear();
  b->pcTonStarten();  // already running: nothing
  EXPECT_EQ(geaendert.count(), 0);

  text.clear();
  sprechen();
  ASSERT_TRUE(warten_bis([&] { return text.count() > 0; }));
  EXPECT_EQ(b->pcTonText(), "Satz 1");
  const auto satz = b->pcTonSaetze().at(0).toMap();
  EXPECT_EQ(satz["start"], 0);
  EXPECT_EQ(satz["zeit"], "00:00:00");
  EXPECT_EQ(satz["luecke"], false);

  b->pcTonStoppen();
  ASSERT_TRUE(warten_bis([&] { return b->pcTonStatus() == "fertig"; }));
  EXPECT_EQ(b->pcTonPegel(), 0.0);

  QSignalSpy fuer(b.get(), &EingaengeBruecke::dateienFuerUmwandler);
  const auto erste = b->pcTonSpeichern(true);
  ASSERT_TRUE(erste["ok"].toBool());
  EXPECT_EQ(fs::path(erste["wav"].toString().toStdString()).parent_path(), work() / "ablage");
  EXPECT_TRUE(fs::exists(erste["txt"].toString().toStdString()));
  const auto zweite = b->pcTonSpeichern(true);
  EXPECT_EQ(zweite, erste);
  // The files are finished on a worker; the hand-overs follow them.
  ASSERT_TRUE(warten_bis([&] { return fuer.count() == 2; }));
  EXPECT_EQ(std::distance(fs::directory_iterator(work() / "ablage"), fs::directory_iterator()), 2);
  EXPECT_GT(fs::file_size(erste["wav"].toString().toStdString()), 44U);
  EXPECT_GT(fs::file_size(erste["txt"].toString().toStdString()), 0U);
  EXPECT_EQ(fuer[0][0].toList(), QVariantList{erste["wav"]});
  EXPECT_EQ(fuer[0][1].toString(), "pcton");

  b->pcTonKopieren();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Satz 1");
  QGuiApplication::clipboard()->clear();
}

TEST_F(PcTonBruecke, ALateReportOfADiscardedRunDoesNotStopTheNewOne) {
  auto b = bauen();
  b->pcTonStarten();
  b->pcTonVerwerfen();  // its "bereit" is still queued
  EXPECT_EQ(b->pcTonStatus(), "bereit");
  EXPECT_TRUE(b->pcTonFehler().isEmpty());
  EXPECT_EQ(b->pcTonDauerS(), 0);
  EXPECT_TRUE(b->pcTonText().isEmpty());
  b->pcTonStarten();
  QSignalSpy pegel(b.get(), &EingaengeBruecke::pcTonPegelGeaendert);
  ASSERT_TRUE(gestartet(*b));
  QCoreApplication::processEvents();
  EXPECT_EQ(b->pcTonStatus(), "laeuft");
  EXPECT_EQ(pegel.count(), 0);
  // The new run's poll still runs: a level reaches the interface.
  pegel_melden(0.5);
  EXPECT_TRUE(warten_bis([&] { return pegel.count() > 0; }));
  b->pcTonVerwerfen();
}

TEST_F(PcTonBruecke, LevelIsAnnouncedOnChangesAboveTheThresholdAndShownOnlyWhileRunning) {
  auto b = bauen();
  b->pcTonStarten();
  ASSERT_TRUE(gestartet(*b));
  QCoreApplication::processEvents();
  QSignalSpy pegel(b.get(), &EingaengeBruecke::pcTonPegelGeaendert);
  pegel_melden(0.0);
  b->_pc_tick();  // the first tick always announces
  EXPECT_EQ(pegel.count(), 1);
  pegel_melden(0.02);
  b->_pc_tick();
  EXPECT_EQ(pegel.count(), 1);
  pegel_melden(0.3);
  b->_pc_tick();
  EXPECT_EQ(pegel.count(), 2);
  EXPECT_DOUBLE_EQ(b->pcTonPegel(), 0.3);
  b->pcTonStoppen();
  ASSERT_TRUE(warten_bis([&] { return b->pcTonStatus() == "fertig"; }));
  EXPECT_EQ(b->pcTonPegel(), 0.0);
}

TEST_F(PcTonBruecke, SavingWithoutAFinishedRunWritesNothing) {
  auto b = bauen();
  EXPECT_EQ(b->pcTonSpeichern(false)["ok"], false);
  b->pcTonStarten();
  ASSERT_TRUE(gestartet(*b));
  const auto r = b->pcTonSpeichern(false);
  EXPECT_EQ(r["ok"], false);
  EXPECT_EQ(r["wav"], QString());
  EXPECT_EQ(b->pcTonStatus(), "laeuft");
  EXPECT_FALSE(fs::exists(work() / "ablage"));
  b->pcTonVerwerfen();
}

TEST_F(PcTonBruecke, TheEndCancelsQuietlyAndLeavesAFailedRun) {
  auto b = bauen();
  b->pcTonStarten();
  ASSERT_TRUE(gestartet(*b));
  QCoreApplication::processEvents();
  QSignalSpy geaendert(b.get(), &EingaengeBruecke::pcTonGeaendert);
  b->schliessen();
  EXPECT_EQ(b->pcTonStatus(), "bereit");
  EXPECT_EQ(geaendert.count(), 0);

  auto c = bauen();
  belegt = true;
  c->pcTonStarten();
  ASSERT_TRUE(gestartet(*c));
  QCoreApplication::processEvents();
  c->schliessen();
  EXPECT_EQ(c->pcTonStatus(), "fehler");
  EXPECT_EQ(c->pcTonFehler(), "belegt");
}

TEST_F(PcTonBruecke, TheWindowWishIsOnlyASignal) {
  auto b = bauen();
  QSignalSpy fenster(b.get(), &EingaengeBruecke::pcTonFensterGewuenscht);
  b->pcTonFensterZeigen();
  EXPECT_EQ(fenster.count(), 1);
}

// The start waits on the dictation's door and the sound source; the
// interface thread does not.
TEST_F(PcTonBruecke, ASlowStartLeavesTheInterfaceFreeAndItsReportsArriveInOrder) {
  auto b = bauen();
  std::vector<QString> gesehen;
  QObject::connect(b.get(), &EingaengeBruecke::pcTonGeaendert, b.get(), [&] { gesehen.push_back(b->pcTonStatus()); });
  tor(false);
  // Should the start still block this thread, the gate opens after a while
  // so the test fails instead of hanging.
  std::atomic<bool> zurueck{false};
  std::thread notbremse([&] {
    for (int i = 0; i < 1000 && !zurueck; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Once the slot has come back the test alone decides when to open.
    if (!zurueck) tor(true);
  });
  b->pcTonStarten();
  const bool vor_der_freigabe = [&] {
    std::lock_guard l(tor_m);
    return !tor_offen;
  }();
  zurueck = true;
  EXPECT_TRUE(vor_der_freigabe);
  EXPECT_EQ(b->pcTonStatus(), "startet");
  b->pcTonStarten();  // a second press while it starts changes nothing
  EXPECT_EQ(gesehen, std::vector<QString>{"startet"});
  tor(true);
  notbremse.join();
  ASSERT_TRUE(gestartet(*b));
  QCoreApplication::processEvents();
  EXPECT_EQ(b->pcTonStatus(), "laeuft");
  ASSERT_GE(gesehen.size(), 2U);
  EXPECT_EQ(gesehen.back(), "laeuft");
  // Once running, never back to starting.
  const auto erst = std::find(gesehen.begin(), gesehen.end(), QString("laeuft"));
  EXPECT_EQ(std::find(erst, gesehen.end(), QString("startet")), gesehen.end());
  b->pcTonVerwerfen();
}

TEST_F(PcTonBruecke, AStopDuringTheStartEndsTheRunOnceItStands) {
  auto b = bauen();
  tor(false);
  b->pcTonStarten();
  b->pcTonStoppen();
  tor(true);
  ASSERT_TRUE(warten_bis([&] { return b->pcTonStatus() == "fertig"; }));
}

TEST_F(PcTonBruecke, TheBridgesEndWaitsForAStartStillUnderWay) {
  auto b = bauen();
  tor(false);
  b->pcTonStarten();
  std::thread auf([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    tor(true);
  });
  b.reset();  // joins the start and cancels the run it made
  auf.join();
}

// Moving a long recording to another disk takes its time: the slot answers
// with the claimed names at once, and the converter gets the recording only
// once it is whole, as often as it was asked for.
TEST_F(PcTonBruecke, ASlowSaveLeavesTheInterfaceFreeAndTheHandOverWaitsForTheFile) {
  auto b = bauen();
  b->pcTonStarten();
  ASSERT_TRUE(gestartet(*b));
  sprechen();
  ASSERT_TRUE(warten_bis([&] { return !b->pcTonText().isEmpty(); }));
  b->pcTonStoppen();
  ASSERT_TRUE(warten_bis([&] { return b->pcTonStatus() == "fertig"; }));

  tor(false);
  std::atomic<bool> gehalten{false};
  file_ops::set_fault_injector([&](file_ops::Op op, const fs::path&) -> std::error_code {
    if (op == file_ops::Op::Rename) {
      gehalten = true;
      std::unique_lock l(tor_m);
      tor_cv.wait(l, [&] { return tor_offen; });
    }
    return {};
  });
  std::atomic<bool> zurueck{false};
  std::thread notbremse([&] {
    for (int i = 0; i < 1000 && !zurueck; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Once the slot has come back the test alone decides when to open.
    if (!zurueck) tor(true);
  });
  QSignalSpy fuer(b.get(), &EingaengeBruecke::dateienFuerUmwandler);
  const auto r = b->pcTonSpeichern(true);
  const bool vor_der_freigabe = [&] {
    std::lock_guard l(tor_m);
    return !tor_offen;
  }();
  zurueck = true;
  EXPECT_TRUE(vor_der_freigabe);
  ASSERT_TRUE(r["ok"].toBool());
  const fs::path wav = r["wav"].toString().toStdString();
  const fs::path txt = r["txt"].toString().toStdString();
  EXPECT_EQ(wav.parent_path(), work() / "ablage");
  EXPECT_EQ(b->pcTonSpeichern(true), r);
  EXPECT_EQ(fuer.count(), 0);
  ASSERT_TRUE(warten_bis([&] { return gehalten.load(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(fuer.count(), 0);  // the recording is not whole yet

  tor(true);
  notbremse.join();
  ASSERT_TRUE(warten_bis([&] { return fuer.count() == 2; }));
  file_ops::set_fault_injector({});
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(fuer[i][0].toList(), QVariantList{r["wav"]});
    EXPECT_EQ(fuer[i][1].toString(), "pcton");
  }
  EXPECT_GT(fs::file_size(wav), 44U);
  std::ifstream in(txt);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("] Satz 1"), std::string::npos);
  // No part file is left beside them.
  EXPECT_EQ(std::distance(fs::directory_iterator(work() / "ablage"), fs::directory_iterator()), 2);
}

TEST_F(PcTonBruecke, ASaveThatFailsOnItsWorkerGivesItsNamesBackAndHandsNothingOver) {
  auto b = bauen();
  b->pcTonStarten();
  ASSERT_TRUE(gestartet(*b));
  sprechen();
  ASSERT_TRUE(warten_bis([&] { return !b->pcTonText().isEmpty(); }));
  b->pcTonStoppen();
  ASSERT_TRUE(warten_bis([&] { return b->pcTonStatus() == "fertig"; }));
  file_ops::set_fault_injector([](file_ops::Op op, const fs::path&) -> std::error_code {
    return op == file_ops::Op::Rename ? std::make_error_code(std::errc::no_space_on_device) : std::error_code{};
  });
  QSignalSpy fuer(b.get(), &EingaengeBruecke::dateienFuerUmwandler);
  QSignalSpy gespeichert(b.get(), &EingaengeBruecke::pcTonGespeichert);
  const auto r = b->pcTonSpeichern(true);
  ASSERT_TRUE(r["ok"].toBool());
  // The interface learns that the names it was given hold nothing.
  ASSERT_TRUE(warten_bis([&] { return gespeichert.count() == 1; }));
  EXPECT_EQ(gespeichert[0], (QVariantList{false, r["wav"], r["txt"]}));
  EXPECT_TRUE(fs::is_empty(work() / "ablage"));
  file_ops::set_fault_injector({});
  EXPECT_EQ(fuer.count(), 0);
  // The raw recording stayed: another try saves it.
  const auto zweite = b->pcTonSpeichern(true);
  ASSERT_TRUE(zweite["ok"].toBool());
  ASSERT_TRUE(warten_bis([&] { return fuer.count() == 1; }));
  ASSERT_EQ(gespeichert.count(), 2);
  EXPECT_EQ(gespeichert[1], (QVariantList{true, zweite["wav"], zweite["txt"]}));
  EXPECT_GT(fs::file_size(zweite["wav"].toString().toStdString()), 44U);
}

}  // namespace
}  // namespace quorvel::eingaenge::bruecke
