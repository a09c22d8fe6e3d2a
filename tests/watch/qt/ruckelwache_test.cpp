#include "watch/qt/ruckelwache.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <fstream>
#include <sstream>
#include <thread>

#include "data_folders.h"
#include "test_files.h"
#include "widgets_app.h"

namespace quorvel::ruckelwache {
namespace {

using quorvel::testing::read_file;

// The watcher runs for real on a clock the test moves; after each move the
// test waits for two more of the watcher's checks, so one has surely seen it.
class Ruckelwache : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    quorvel::testing::widgets_app();
  }
  Optionen optionen() {
    return {.uhr = [this] { return uhr.load(); },
            .stapel = [this](int) {
              std::lock_guard lock(m);
              return stapel;
            },
            .zeitstempel = [] { return std::string("2026-01-02 03:04:05"); },
            .nach_probe = {}};
  }
  void zu(Wache& w, double t) {
    uhr = t;
    long long r = w.pruefungen();
    w.warte_auf_pruefung(r + 1);
    w.warte_auf_pruefung(r + 2);
  }
  // Moves the clock in steps no wider than the watcher's sleep guard.
  void laufen(Wache& w, double bis) {
    while (uhr + 0.5 < bis) zu(w, uhr + 0.5);
    zu(w, bis);
  }
  std::atomic<double> uhr{8.0};
  std::mutex m;
  Stapel stapel{"pill.cpp:12 set_state", "main.cpp:40 main"};
};

TEST_F(Ruckelwache, AStallCountsFromAQuarterSecondAndIsWrittenWithItsPlace) {
  struct Fall {
    double alter;
    long long anzahl;
    std::string zeile;
  };
  const Fall faelle[] = {
      {0.24, 0, ""},
      {0.25, 1, "2026-01-02 03:04:05  Ruckler 250 ms  pill.cpp:12 set_state < main.cpp:40 main\n"},
      {12.9, 1, "2026-01-02 03:04:05  Ruckler 12900 ms  pill.cpp:12 set_state < main.cpp:40 main\n"},
  };
  for (const Fall& fall : faelle) {
    auto ordner = work() / std::to_string(fall.alter);
    uhr = 8.0;
    Wache w(optionen());
    ASSERT_TRUE(w.einrichten(nullptr, ordner / "crash.log"));
    laufen(w, 8.0 + fall.alter);
    zu(w, uhr);
    w.schlag();
    zu(w, uhr);
    zu(w, uhr);
    w.beenden();
    EXPECT_EQ(w.zaehler().anzahl, fall.anzahl) << fall.alter;
    EXPECT_EQ(read_file(ordner / "ruckler.log"), fall.zeile) << fall.alter;
  }
}

TEST_F(Ruckelwache, AWatcherThatSleptDropsTheRunningStall) {
  Wache w(optionen());
  ASSERT_TRUE(w.einrichten(nullptr, work()));
  laufen(w, 8.5);
  zu(w, 9.6);  // 1.1 s since the watcher's last check
  w.schlag();
  zu(w, uhr);
  zu(w, uhr);
  w.beenden();
  EXPECT_EQ(w.zaehler(), Zaehler{});
  EXPECT_FALSE(std::filesystem::exists(work() / "ruckler.log"));
}

TEST_F(Ruckelwache, WithoutSamplesTheLineSaysSoAndWithoutALogStallsAreOnlyCounted) {
  stapel.clear();
  Wache w(optionen());
  ASSERT_TRUE(w.einrichten(nullptr, std::nullopt));
  laufen(w, 8.3);
  w.schlag();
  zu(w, uhr);
  zu(w, uhr);
  w.beenden();
  EXPECT_EQ(w.zaehler().anzahl, 1);
  EXPECT_NEAR(w.zaehler().laengster_s, 0.3, 1e-9);
  EXPECT_EQ(ort({}), "(kein Aufruf-Rahmen)");
  w.zaehler_zuruecksetzen();
  EXPECT_EQ(w.zaehler(), Zaehler{});
}

TEST(RuckelwacheProben, TheMostFrequentSampleWinsAndATieGoesToTheEarliest) {
  const Stapel a{"a.cpp:1 f"}, b{"b.cpp:2 g"};
  struct Fall {
    std::vector<Stapel> proben;
    Stapel sieger;
  };
  for (const Fall& fall : {Fall{{}, {}}, Fall{{a}, a}, Fall{{a, b, b}, b}, Fall{{b, a, a, b}, b}, Fall{{a, b}, a}})
    EXPECT_EQ(haeufigster(fall.proben), fall.sieger) << fall.proben.size();
}

TEST_F(Ruckelwache, OneWatchdogRunsOnlyFromTheInterfaceThreadAndCanStartAgain) {
  Wache w(optionen());
  bool vom_arbeiter = true;
  std::thread([&] { vom_arbeiter = w.einrichten(QCoreApplication::instance(), work()); }).join();
  EXPECT_FALSE(vom_arbeiter);
  EXPECT_TRUE(w.stapel_gui().empty());
  w.beenden();
  ASSERT_TRUE(w.einrichten(nullptr, work()));
  ASSERT_TRUE(w.einrichten(nullptr, work() / "anders"));
  auto timer = QCoreApplication::instance()->findChildren<QTimer*>(QStringLiteral("quorvel-ruckelwache"));
  ASSERT_EQ(timer.size(), 1);
  EXPECT_EQ(timer.front()->interval(), TAKT_MS);
  w.beenden();
  w.beenden();
  EXPECT_TRUE(QCoreApplication::instance()->findChildren<QTimer*>(QStringLiteral("quorvel-ruckelwache")).empty());
  ASSERT_TRUE(w.einrichten(nullptr, work()));
  laufen(w, 8.3);
  w.schlag();
  zu(w, uhr);
  zu(w, uhr);
  w.beenden();
  EXPECT_NE(read_file(work() / "ruckler.log").find("Ruckler 300 ms"), std::string::npos);
}

TEST_F(Ruckelwache, ALogAboveItsLimitMovesToItsBackupBeforeTheNextLine) {
  struct Fall {
    std::uintmax_t groesse;
    bool verschoben;
  };
  for (const Fall& fall : {Fall{LOG_MAX_BYTES, false}, Fall{LOG_MAX_BYTES + 1, true}}) {
    auto ordner = work() / std::to_string(fall.groesse);
    std::filesystem::create_directories(ordner);
    std::ofstream(ordner / "ruckler.log.1") << "alt\n";
    std::ofstream(ordner / "ruckler.log") << std::string(fall.groesse, 'x');
    uhr = 8.0;
    Wache w(optionen());
    ASSERT_TRUE(w.einrichten(nullptr, ordner));
    laufen(w, 8.3);
    w.schlag();
    zu(w, uhr);
    zu(w, uhr);
    w.beenden();
    EXPECT_EQ(std::filesystem::file_size(ordner / "ruckler.log.1"), fall.verschoben ? fall.groesse : 4u);
    EXPECT_EQ(std::filesystem::file_size(ordner / "ruckler.log") > fall.groesse, !fall.verschoben);
  }
}

// Where the interface thread waits in the real case below.
[[gnu::noinline]] void haengt_im_bekannten_aufruf(std::atomic<int>& proben) {
  while (proben.load() < 2) std::this_thread::yield();
  asm volatile("");
}

TEST_F(Ruckelwache, ABlockedInterfaceThreadIsSampledWhereItWaits) {
  std::atomic<int> proben{0};
  Optionen echt;
  echt.nach_probe = [&] { ++proben; };
  Wache w(std::move(echt));
  ASSERT_TRUE(w.einrichten(nullptr, work()));
  haengt_im_bekannten_aufruf(proben);
  w.schlag();
  while (w.zaehler().anzahl == 0) w.warte_auf_pruefung(w.pruefungen());
  w.beenden();
  std::string zeile = read_file(work() / "ruckler.log");
  EXPECT_NE(zeile.find(" ruckelwache_test.cpp:"), std::string::npos) << zeile;
  EXPECT_NE(zeile.find(" haengt_im_bekannten_aufruf"), std::string::npos) << zeile;
  EXPECT_FALSE(call_stack::symbolised()) << "the sampled places were looked up in this process";
}

}  // namespace
}  // namespace quorvel::ruckelwache
