#include "watch/qt/fadenwache.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <pthread.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "core/logdatei.h"
#include "data_folders.h"
#include "test_files.h"
#include "faden_nachsicht.h"
#include "scoped_env.h"
#include "widgets_app.h"

namespace quorvel::fadenwache {
namespace {

using quorvel::testing::read_file;
using quorvel::testing::vorkommen;

// A worker thread with a name of its own, as the program's threads have.
template <class F>
void im_arbeiter(F&& arbeit, const char* name = "arbeiter") {
  std::thread([&] {
    pthread_setname_np(pthread_self(), name);
    arbeit();
  }).join();
}

class Fadenwache : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    quorvel::testing::widgets_app();
    logdatei::vergessen();
    log = work() / "quorvel.log";
  }
  std::filesystem::path log;
};

class Nachsichtig : public Fadenwache {
  quorvel::testing::FadenNachsicht nachsicht_;
};

// Runs first: no bridge may stand yet in this process.
TEST_F(Nachsichtig, WithoutABridgeAForeignCallIsLoggedAndRunsWhereItArrived) {
  bool eingerichtet = true;
  im_arbeiter([&] { eingerichtet = einrichten(log); });
  EXPECT_FALSE(eingerichtet);
  QObject ziel;
  bool hier = false;
  std::thread::id wo;
  im_arbeiter([&] {
    hier = im_gui_faden("Probe.direkt", &ziel, [] { ADD_FAILURE() << "nothing to queue"; });
    ausfuehren([&] { wo = std::this_thread::get_id(); });
    EXPECT_EQ(wo, std::this_thread::get_id());
  });
  EXPECT_TRUE(hier);
  EXPECT_NE(read_file(log).find("[W-101] faden: Probe.direkt aus arbeiter"), std::string::npos);
}

TEST_F(Fadenwache, OnTheInterfaceThreadTheCallGoesThroughAndWritesNothing) {
  ASSERT_TRUE(einrichten(log));
  EXPECT_TRUE(einrichten(log));
  EXPECT_TRUE(im_gui_faden());
  QObject ziel;
  EXPECT_TRUE(im_gui_faden("Probe.setze", &ziel, [] { ADD_FAILURE() << "runs in place, not queued"; }));
  bool gelaufen = false;
  ausfuehren([&] { gelaufen = true; });
  EXPECT_TRUE(gelaufen);
  EXPECT_FALSE(std::filesystem::exists(log));
}

TEST_F(Nachsichtig, AForeignCallIsLoggedWithItsStackAndRunsLaterOnTheInterfaceThread) {
  ASSERT_TRUE(einrichten(log));
  QObject ziel;
  std::string erhalten;
  std::thread::id wo;
  bool sofort = true;
  bool faden_fragt = true;
  im_arbeiter([&] {
    faden_fragt = im_gui_faden();
    std::string wert = "glass";
    sofort = im_gui_faden("Probe.setze", &ziel, [&erhalten, &wo, wert] {
      erhalten = wert;
      wo = std::this_thread::get_id();
    });
  });
  EXPECT_FALSE(faden_fragt);
  EXPECT_FALSE(sofort);
  EXPECT_EQ(erhalten, "");
  std::string text = read_file(log);
  const std::string zeile = "[W-101] faden: Probe.setze aus arbeiter";
  EXPECT_EQ(text.find(zeile + "\n" + zeile + ": Aufruf-Stapel: File \""), 0u) << text;
  std::string anhang = text.substr(text.find(": Aufruf-Stapel: "));
  anhang = anhang.substr(0, anhang.find('\n'));
  EXPECT_LE(vorkommen(anhang, " << "), static_cast<std::size_t>(RAHMEN - 1));
  EXPECT_NE(anhang.find("fadenwache_test.cpp"), std::string::npos) << anhang;
  QCoreApplication::processEvents();
  EXPECT_EQ(erhalten, "glass");
  EXPECT_EQ(wo, std::this_thread::get_id());
}

TEST_F(Nachsichtig, ARepeatIsOnlyCountedButAnotherThreadGetsItsOwnLine) {
  ASSERT_TRUE(einrichten(log));
  QObject ziel;
  for (const char* faden : {"arbeiter", "arbeiter", "arbeiter", "sammler"})
    im_arbeiter([&] { im_gui_faden("Probe.setze", &ziel, [] {}); }, faden);
  QCoreApplication::processEvents();
  std::string text = read_file(log);
  EXPECT_EQ(vorkommen(text, "[W-101] faden: Probe.setze aus arbeiter\n"), 1u) << text;
  EXPECT_EQ(vorkommen(text, "[W-101] faden: Probe.setze aus arbeiter: Aufruf-Stapel: "), 1u) << text;
  EXPECT_EQ(vorkommen(text, "[W-101] faden: Probe.setze aus sammler\n"), 1u) << text;
}

// The test runner's variable makes every test strict; the switch does so
// on its own too.
TEST_F(Fadenwache, InStrictModeAForeignCallRaisesEveryTimeAndNeverRuns) {
  ASSERT_TRUE(einrichten(log));
  QObject ziel;
  struct Fall {
    bool schalter;
    bool marke;
  };
  for (Fall fall : {Fall{false, true}, Fall{true, false}}) {
    std::optional<quorvel::testing::FadenNachsicht> nachsicht;
    if (!fall.marke) nachsicht.emplace();
    streng = fall.schalter;
    for (int mal = 0; mal < 2; ++mal) {
      std::string meldung;
      im_arbeiter([&] {
        try {
          im_gui_faden("Probe.streng", &ziel, [] { ADD_FAILURE() << "must not run"; });
        } catch (const FadenVerstoss& e) {
          meldung = e.what();
        }
      });
      EXPECT_EQ(meldung, "[W-101] faden: Probe.streng aus arbeiter");
    }
    streng = false;
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(vorkommen(read_file(log), "[W-101] faden: Probe.streng aus arbeiter: Aufruf-Stapel: File "), 4u);
}

TEST_F(Fadenwache, WithoutALogPathStrictModeStillRaisesButWritesNothing) {
  ASSERT_TRUE(einrichten(std::filesystem::path()));
  bool geworfen = false;
  im_arbeiter([&] {
    try {
      im_gui_faden("Probe.streng", nullptr, [] {});
    } catch (const FadenVerstoss&) {
      geworfen = true;
    }
  });
  EXPECT_TRUE(geworfen);
  EXPECT_FALSE(std::filesystem::exists(log));
}

TEST_F(Nachsichtig, AQueuedCallRunsUnlessItsTargetIsGone) {
  ASSERT_TRUE(einrichten(log));
  auto ziel = std::make_unique<QObject>();
  bool fuer_totes = false;
  bool ohne_ziel = false;
  im_arbeiter([&] {
    im_gui_faden("Probe.setze", ziel.get(), [&] { fuer_totes = true; });
    im_gui_faden("Probe.frei", nullptr, [&] { ohne_ziel = true; });
  });
  ziel.reset();
  QCoreApplication::processEvents();
  EXPECT_FALSE(fuer_totes);
  EXPECT_TRUE(ohne_ziel);
}

TEST_F(Fadenwache, FromAWorkerACallableRunsLaterOnTheInterfaceThreadAndItsErrorReachesTheHook) {
  ASSERT_TRUE(einrichten(log));
  std::string gefangen;
  fehlerhaken_setzen([&](std::exception_ptr fehler) {
    try {
      std::rethrow_exception(fehler);
    } catch (const std::exception& e) {
      gefangen = e.what();
    }
  });
  std::thread::id wo;
  bool danach = false;
  im_arbeiter([&] {
    ausfuehren([] { throw std::runtime_error("kaputt"); });
    ausfuehren([&] {
      wo = std::this_thread::get_id();
      danach = true;
    });
  });
  EXPECT_FALSE(danach);
  QCoreApplication::processEvents();
  fehlerhaken_setzen({});
  EXPECT_EQ(gefangen, "kaputt");
  EXPECT_TRUE(danach);
  EXPECT_EQ(wo, std::this_thread::get_id());
  EXPECT_FALSE(std::filesystem::exists(log));
}

TEST(FadenwacheLebt, OnlyAnObjectThatStillExistsLives) {
  EXPECT_FALSE(lebt(QPointer<QObject>()));
  auto objekt = std::make_unique<QObject>();
  QPointer<QObject> zeiger(objekt.get());
  EXPECT_TRUE(lebt(zeiger));
  objekt.reset();
  EXPECT_FALSE(lebt(zeiger));
}

}  // namespace
}  // namespace quorvel::fadenwache
