#include "watch/qt/sammelwache.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJSEngine>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <thread>

#include "core/logging.h"
#include "log_fang.h"
#include "widgets_app.h"

namespace quorvel::sammelwache {
namespace {

// A collector whose counts and failures the test sets, and that records what
// the guard did with it.
class FakeSammler : public Sammler {
 public:
  bool automatisch() override { return auto_an; }
  void automatisch_setzen(bool an) override {
    if (setzen_wirft && !an) throw std::runtime_error("verweigert");
    auto_an = an;
  }
  void alles_sammeln() override {
    ++voll;
    wo = std::this_thread::get_id();
  }
  void jung_sammeln() override {
    ++jung;
    neu = 0;
  }
  long long jung_anzahl() override { return neu; }
  long long jung_schwelle() override { return schwelle; }
  void einfrieren() override {
    if (frieren_wirft) throw std::runtime_error("kein Platz");
    ++gefroren;
  }
  void auftauen() override { ++getaut; }

  std::atomic<bool> auto_an{true};
  bool setzen_wirft = false;
  bool frieren_wirft = false;
  std::atomic<long long> neu{0};
  long long schwelle = 2000;
  std::atomic<int> voll{0};
  int jung = 0;
  int gefroren = 0;
  int getaut = 0;
  std::thread::id wo;
};

class Sammelwache : public ::testing::Test {
 protected:
  void SetUp() override {
    quorvel::testing::widgets_app();
    logging::get("sammelwache").add_handler(fang);
  }
  void TearDown() override { logging::get("sammelwache").remove_handler(fang); }

  std::vector<std::string> zeilen() { return fang->zeilen(); }
  std::size_t zeilen_mit(const std::string& teil) {
    auto z = zeilen();
    return std::count_if(z.begin(), z.end(), [&](const std::string& l) { return l.find(teil) != std::string::npos; });
  }

  double jetzt = 1000.0;
  FakeSammler sammler;
  Wache wache{sammler, [this] { return jetzt; }};
  std::shared_ptr<quorvel::testing::LogFang> fang = std::make_shared<quorvel::testing::LogFang>();
};

TEST_F(Sammelwache, SetUpTakesTheCollectorsThresholdWithAFloor) {
  struct Fall {
    long long gelesen;
    long long schwelle;
  };
  for (const Fall& fall : {Fall{0, 2000}, Fall{500, 700}, Fall{5000, 5000}}) {
    FakeSammler eigener;
    eigener.schwelle = fall.gelesen;
    Wache w(eigener, [] { return 1.0; });
    ASSERT_TRUE(w.einrichten());
    EXPECT_FALSE(eigener.auto_an);
    eigener.neu = fall.schwelle - 1;
    w.takt();
    EXPECT_EQ(eigener.jung, 0) << fall.gelesen;
    eigener.neu = fall.schwelle;
    w.takt();
    EXPECT_EQ(eigener.jung, 1) << fall.gelesen;
    EXPECT_EQ(zeilen_mit("an: automatische Sammlung aus, GUI-Faden sammelt alle 250 ms ab " +
                         std::to_string(fall.schwelle) + " neuen Objekten"),
              1u);
  }
}

TEST_F(Sammelwache, OnlyTheInterfaceThreadSetsUpAndOnlyOneTimerStands) {
  bool vom_arbeiter = true;
  std::thread([&] { vom_arbeiter = wache.einrichten(QCoreApplication::instance()); }).join();
  EXPECT_FALSE(vom_arbeiter);
  EXPECT_TRUE(sammler.auto_an);
  EXPECT_EQ(zeilen_mit("nicht im GUI-Faden eingerichtet, bleibt aus"), 1u);
  ASSERT_TRUE(wache.einrichten());
  ASSERT_TRUE(wache.einrichten());
  auto timer = QCoreApplication::instance()->findChildren<QTimer*>(QStringLiteral("quorvel-sammelwache"));
  ASSERT_EQ(timer.size(), 1);
  EXPECT_EQ(timer.front()->interval(), TAKT_MS);
  EXPECT_TRUE(timer.front()->isActive());
  EXPECT_EQ(wache.zaehler(), (std::map<std::string, long long>{{"auftauen", 0}, {"jung", 0}, {"voll", 0},
                                                                {"voll_runde", 0}, {"voll_takt", 0}, {"wieder_an", 0}}));
}

TEST_F(Sammelwache, AFailedSetUpLeavesAutomaticCollectionOn) {
  sammler.setzen_wirft = true;
  EXPECT_FALSE(wache.einrichten());
  EXPECT_TRUE(sammler.auto_an);
  EXPECT_FALSE(wache.eingerichtet());
  EXPECT_EQ(zeilen_mit("nicht eingerichtet (std::runtime_error: verweigert), automatische Sammlung bleibt an"), 1u);
}

TEST_F(Sammelwache, WithoutTheGuardACollectionRunsWhereItIsAskedForAndCountsNothing) {
  bool ergebnis = false;
  std::thread::id arbeiter;
  std::thread([&] {
    arbeiter = std::this_thread::get_id();
    ergebnis = wache.sammeln();
  }).join();
  EXPECT_TRUE(ergebnis);
  EXPECT_EQ(sammler.voll, 1);
  EXPECT_EQ(sammler.wo, arbeiter);
  EXPECT_EQ(sammler.gefroren, 0);
  EXPECT_EQ(wache.zaehler()["voll"], 0);
  sammler.neu = STAU_MELDEN_AB;
  wache.stau_pruefen();
  EXPECT_EQ(zeilen_mit("Stau"), 0u);
}

TEST_F(Sammelwache, OnTheInterfaceThreadACollectionRunsAtOnceAndThawsTheFrozenSet) {
  ASSERT_TRUE(wache.einrichten());
  ASSERT_TRUE(wache.sammeln());
  EXPECT_EQ(sammler.gefroren, 1);
  EXPECT_EQ(sammler.getaut, 0);
  ASSERT_TRUE(wache.sammeln());
  EXPECT_EQ(sammler.getaut, 1);
  EXPECT_EQ(sammler.gefroren, 2);
  EXPECT_EQ(wache.zaehler()["voll"], 2);
  EXPECT_EQ(wache.zaehler()["voll_runde"], 0);
}

TEST_F(Sammelwache, AWorkersRequestIsServedByTheNextTickOrTimesOutStanding) {
  ASSERT_TRUE(wache.einrichten());
  struct Fall {
    double warten;
    bool ticken;
    bool ergebnis;
  };
  // The interface thread does not tick in the first two: the worker runs
  // into its bound, and the request stands for the next tick.
  for (const Fall& fall : {Fall{0.0, false, false}, Fall{0.05, false, false}, Fall{3600.0, true, true}}) {
    int vorher = sammler.voll;
    std::atomic<bool> fertig{false};
    bool ergebnis = !fall.ergebnis;
    std::thread arbeiter([&] {
      ergebnis = wache.sammeln(fall.warten);
      fertig = true;
    });
    while (fall.ticken && !fertig) {
      wache.takt();
      std::this_thread::yield();
    }
    arbeiter.join();
    EXPECT_EQ(ergebnis, fall.ergebnis) << fall.warten;
    if (!fall.ticken) {
      EXPECT_EQ(sammler.voll, vorher);
      wache.takt();
      EXPECT_EQ(sammler.voll, vorher + 1) << "the standing request runs at the next tick";
    }
    EXPECT_EQ(sammler.wo, std::this_thread::get_id());
  }
  EXPECT_EQ(wache.zaehler()["voll_runde"], 3);
  EXPECT_EQ(wache.zaehler()["voll_takt"], 0);
}

TEST_F(Sammelwache, ATickSwitchesAutomaticCollectionOffAgainAndStillCollectsTheYoung) {
  ASSERT_TRUE(wache.einrichten());
  sammler.auto_an = true;
  sammler.neu = 2000;
  wache.takt();
  wache.takt();
  EXPECT_FALSE(sammler.auto_an);
  EXPECT_EQ(wache.zaehler()["wieder_an"], 1);
  EXPECT_EQ(zeilen_mit("automatische Sammlung war wieder an, erneut aus"), 1u);
  EXPECT_EQ(sammler.jung, 1);
  sammler.neu = 1999;
  wache.takt();
  EXPECT_EQ(sammler.jung, 1);
}

TEST_F(Sammelwache, TimedFullCollectionsWaitForAQuietMomentUntilTheLatestTime) {
  ASSERT_TRUE(wache.einrichten());
  std::atomic<int> ruhig{0};  // 0 busy, 1 quiet, 2 the check fails
  wache.ruhig_setzen([&]() -> bool {
    if (ruhig == 2) throw std::runtime_error("weg");
    return ruhig == 1;
  });
  struct Schritt {
    double t;
    int ruhig;
    int voll;
    int getaut;
    int jung;
  };
  // The clock starts at the first tick (1000). Every step has young work
  // pending, which only a tick without a full collection does.
  const Schritt schritte[] = {
      {1000, 1, 0, 0, 1},  {1299, 1, 0, 0, 2},  {1300, 0, 0, 0, 3},  {1300, 1, 1, 0, 3},  // first freeze
      {1900, 0, 1, 0, 4},  {2500, 0, 2, 0, 4},                                         // latest: no thaw
      {4800, 1, 3, 0, 4},  {5100, 2, 4, 1, 4},  // a failing check is quiet; the set is 3800 s old
  };
  for (const Schritt& s : schritte) {
    jetzt = s.t;
    ruhig = s.ruhig;
    sammler.neu = 5000;
    wache.takt();
    EXPECT_EQ(sammler.voll, s.voll) << s.t;
    EXPECT_EQ(sammler.getaut, s.getaut) << s.t;
    EXPECT_EQ(sammler.jung, s.jung) << s.t;
  }
  EXPECT_EQ(wache.zaehler()["voll_takt"], 4);
  EXPECT_EQ(wache.zaehler()["auftauen"], 1);
}

TEST_F(Sammelwache, AfterAFailedFreezeTheNextFullCollectionFreezesAgain) {
  ASSERT_TRUE(wache.einrichten());
  wache.takt();
  sammler.frieren_wirft = true;
  jetzt += VOLL_TAKT_S;
  wache.takt();
  EXPECT_EQ(zeilen_mit("einfrieren nicht moeglich (std::runtime_error: kein Platz)"), 1u);
  sammler.frieren_wirft = false;
  jetzt += VOLL_TAKT_S;
  wache.takt();
  EXPECT_EQ(sammler.gefroren, 1);
  EXPECT_EQ(sammler.getaut, 0) << "no frozen set to thaw";
}

TEST_F(Sammelwache, APileUpIsReportedOnceUntilTheNextYoungCollection) {
  ASSERT_TRUE(wache.einrichten());
  sammler.neu = STAU_MELDEN_AB - 1;
  wache.stau_pruefen();
  sammler.neu = STAU_MELDEN_AB;
  std::thread([&] {
    wache.stau_pruefen();
    wache.stau_pruefen();
  }).join();
  EXPECT_EQ(zeilen_mit("Stau: 2000000 neue Objekte ohne Sammlung, GUI-Faden antwortet nicht"), 1u);
  wache.takt();
  sammler.neu = STAU_MELDEN_AB;
  wache.stau_pruefen();
  EXPECT_EQ(zeilen_mit("Stau: "), 2u);
}

TEST(SammelwacheProzess, AScriptEngineThatIsGoneIsLeftOut) {
  quorvel::testing::widgets_app();
  auto engine = std::make_unique<QJSEngine>();
  engine_anmelden(engine.get());
  EXPECT_TRUE(sammeln());
  engine.reset();
  EXPECT_TRUE(sammeln());
}

}  // namespace
}  // namespace quorvel::sammelwache
