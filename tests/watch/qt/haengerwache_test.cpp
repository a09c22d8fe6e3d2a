#include "watch/qt/haengerwache.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <condition_variable>
#include <fstream>
#include <sstream>
#include <thread>

#include "data_folders.h"
#include "test_files.h"
#include "watch/faden_auszug.h"
#include "watch/fehlermelder.h"
#include "widgets_app.h"

namespace quorvel::haengerwache {
namespace {

using quorvel::testing::read_file;
using quorvel::testing::vorkommen;

struct Meldung {
  std::string kennung;
  std::map<std::string, double> zahlen;
};

// The watcher checks for real, on a clock the test moves; after each move
// the test waits for two more checks, so one has surely seen it.
class Haengerwache : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    quorvel::testing::widgets_app();
  }
  Optionen optionen() {
    return {.uhr = [this] { return uhr.load(); },
            .pruef_s = 0.005,
            .gui_stelle = [this] { return stelle; },
            .stapel = [] { return std::string("Thread 7 (most recent call first):\n  File \"x.cpp\", line 1 in f\n\n"); },
            .zeitstempel = [] { return std::string("2026-01-02 03:04:05"); },
            .melden =
                [this](const std::string& kennung, const std::map<std::string, double>& zahlen) {
                  std::lock_guard lock(m);
                  meldungen.push_back({kennung, zahlen});
                },
            .hinweis = [this] { ++hinweise; },
            .mitstarten = [this](QCoreApplication&, const std::optional<std::filesystem::path>& pfad) {
              mitgestartet.push_back(pfad);
            },
            .mitbeenden = [this] { ++mitbeendet; }};
  }
  void zu(Wache& w, double t) {
    uhr = t;
    long long r = w.pruefungen();
    w.warte_auf_pruefung(r + 1);
    w.warte_auf_pruefung(r + 2);
  }
  // In steps the sleep guard takes for normal scheduling.
  void laufen(Wache& w, double bis) {
    while (uhr + 2.0 < bis) zu(w, uhr + 2.0);
    zu(w, bis);
  }
  std::vector<Meldung> gemeldet() {
    std::lock_guard lock(m);
    return meldungen;
  }

  std::atomic<double> uhr{100.0};
  std::string stelle = "zustaende.setState:36";
  std::mutex m;
  std::vector<Meldung> meldungen;
  std::atomic<int> hinweise{0};
  std::vector<std::optional<std::filesystem::path>> mitgestartet;
  int mitbeendet = 0;
};

TEST_F(Haengerwache, APreStageFromFourSecondsAndOneReportFromEight) {
  struct Fall {
    double alter;
    long long vorstufen;
    long long haenger;
  };
  for (const Fall& fall : {Fall{3.99, 0, 0}, Fall{4.0, 1, 0}, Fall{8.0, 1, 1}, Fall{30.0, 1, 1}}) {
    uhr = 100.0;
    meldungen.clear();
    hinweise = 0;
    auto log = work() / (std::to_string(fall.alter) + ".log");
    Wache w(optionen());
    ASSERT_TRUE(w.einrichten(nullptr, log));
    laufen(w, 100.0 + fall.alter);
    w.beenden();
    EXPECT_EQ(w.zaehler(), (Zaehler{fall.haenger, fall.vorstufen})) << fall.alter;
    std::string text = read_file(log);
    EXPECT_EQ(vorkommen(text, "  Haenger: Oberflaeche seit "), static_cast<std::size_t>(fall.vorstufen + fall.haenger));
    EXPECT_EQ(vorkommen(text, "\n  File \"x.cpp\", line 1 in f\n"), static_cast<std::size_t>(fall.vorstufen + fall.haenger));
    EXPECT_EQ(gemeldet().size(), static_cast<std::size_t>(fall.haenger)) << fall.alter;
    EXPECT_EQ(hinweise, fall.haenger);
    if (fall.haenger) {
      EXPECT_EQ(gemeldet().front().kennung, "haenger:gui:zustaende.setState:36");
    }
  }
}

TEST_F(Haengerwache, AHeartbeatReArmsAndAReportCarriesTheRoundedSeconds) {
  stelle.clear();
  Wache w(optionen());
  ASSERT_TRUE(w.einrichten(nullptr, std::nullopt));
  laufen(w, 106.46);
  zu(w, 108.46);
  w.schlag();
  zu(w, uhr);
  laufen(w, uhr + 9.0);
  w.beenden();
  auto m = gemeldet();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].kennung, "haenger:gui");
  EXPECT_EQ(m[0].zahlen, (std::map<std::string, double>{{"sekunden", 8.5}}));
  EXPECT_EQ(w.zaehler(), (Zaehler{2, 2}));
  EXPECT_FALSE(std::filesystem::exists(work() / "crash.log"));
}

TEST_F(Haengerwache, ChecksMoreThanTwoAndAHalfSecondsApartMeanTheMachineSlept) {
  struct Fall {
    double luecke;
    long long vorstufen;
  };
  for (const Fall& fall : {Fall{2.5, 1}, Fall{2.6, 0}}) {
    uhr = 100.0;
    Wache w(optionen());
    ASSERT_TRUE(w.einrichten(nullptr, std::nullopt));
    zu(w, 100.0 + fall.luecke);
    zu(w, 102.5 + fall.luecke);
    w.beenden();
    EXPECT_EQ(w.zaehler().vorstufe, fall.vorstufen) << fall.luecke;
  }
}

TEST(HaengerKopf, SecondsAreRoundedHalfToEven) {
  for (auto [dauer, text] : {std::pair{8.49, "8"}, {4.5, "4"}, {5.5, "6"}, {30.0, "30"}})
    EXPECT_EQ(kopfzeile("2026-01-02 03:04:05", dauer),
              std::string("2026-01-02 03:04:05  Haenger: Oberflaeche seit ") + text + " s ohne Herzschlag");
}

TEST_F(Haengerwache, OneWatchdogRunsOnlyFromTheInterfaceThreadAndTakesTheStutterWatchdogAlong) {
  Wache w(optionen());
  bool vom_arbeiter = true;
  std::thread([&] { vom_arbeiter = w.einrichten(QCoreApplication::instance(), work() / "crash.log"); }).join();
  EXPECT_FALSE(vom_arbeiter);
  EXPECT_EQ(w.gui_stelle(), "");
  ASSERT_TRUE(w.einrichten(nullptr, work() / "crash.log"));
  ASSERT_TRUE(w.einrichten(nullptr, work() / "anders.log"));
  EXPECT_EQ(QCoreApplication::instance()->findChildren<QTimer*>(QStringLiteral("quorvel-haengerwache")).size(), 1);
  ASSERT_EQ(mitgestartet.size(), 1u);
  EXPECT_EQ(mitgestartet.front(), work() / "crash.log");
  w.beenden();
  EXPECT_EQ(mitbeendet, 1);
  uhr = uhr + 9.0;
  EXPECT_EQ(w.zaehler(), Zaehler{});
  ASSERT_TRUE(w.einrichten(nullptr, work() / "crash.log"));
  laufen(w, uhr + 4.0);
  w.beenden();
  EXPECT_EQ(w.zaehler().vorstufe, 1);
}

// What the watchdog writes, read back as the next start reads it.
class HaengerBlock : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    fehlermelder::set_eigener_ordner("/src/quorvel");
  }
  void TearDown() override {
    fehlermelder::set_eigener_ordner(QUORVEL_TEST_SOURCE_ROOT);
    DataFolderTest::TearDown();
  }
  std::string block(const std::string& stempel, double dauer, const std::string& gui_rahmen_zeile = {}) {
    std::string gui = faden_auszug::abschnitt(
        "Thread 12 (most recent call first):",
        {{"/usr/include/qt6/qeventloop.h", 9, "QEventLoop::exec()"},
         {"/src/quorvel/overlays/pill/zustaende.cpp", 36, "quorvel::Pill::set_state(std::string const&)"},
         {"/src/quorvel/app/start/main.cpp", 40, "main"}});
    if (!gui_rahmen_zeile.empty()) gui = "Thread 12 (most recent call first):\n" + gui_rahmen_zeile + "\n\n";
    return "\n" + kopfzeile(stempel, dauer) + "\n" +
           faden_auszug::abschnitt("Current thread 11 (most recent call first):",
                                   {{"/src/quorvel/watch/qt/haengerwache.cpp", 80, "quorvel::haengerwache::Wache::pruefen()"}}) +
           gui;
  }
  std::filesystem::path log() { return work() / "crash.log"; }
};

TEST_F(HaengerBlock, TheReaderFindsTheCountTheLastSecondsAndTheInterfaceThreadsPlace) {
  std::filesystem::create_directories(work());
  std::ofstream(log()) << "2026-01-02 02:00:00  Start\r\n" << block("2026-01-02 03:04:05", 4.2)
                       << block("2026-01-02 03:04:10", 9.1) << "\n2026-01-02 03:05:00  Start\n"
                       << "  File \"/src/quorvel/app/start/main.cpp\", line 99 in main\n";
  EXPECT_EQ(fehlermelder::haenger_stelle(log(), 0),
            (fehlermelder::HaengerFund{2, 9, std::string("zustaende.setState:36")}));
}

TEST_F(HaengerBlock, AnOrdinaryTracebackLineAndHangsOfEarlierRunsAreNotRead) {
  std::filesystem::create_directories(work());
  std::ofstream(log()) << block("2020-01-01 00:00:00", 8.0)
                       << block("2026-01-02 03:04:05", 8.0,
                                "  File \"/src/quorvel/app/start/main.cpp\", line 40, in main");
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 0;
  t.tm_mday = 2;
  t.tm_hour = 3;
  t.tm_min = 4;
  t.tm_sec = 5;
  t.tm_isdst = -1;
  double start = static_cast<double>(std::mktime(&t));
  EXPECT_EQ(fehlermelder::haenger_stelle(log(), start), (fehlermelder::HaengerFund{1, 8, std::nullopt}));
  EXPECT_EQ(fehlermelder::haenger_stelle(log(), start + 5.5), fehlermelder::HaengerFund{});
  EXPECT_EQ(fehlermelder::haenger_stelle(work() / "fehlt.log", 0), fehlermelder::HaengerFund{});
}

TEST(FadenAuszug, EveryThreadGetsASectionAndTheWriterIsTheCurrentOne) {
  std::mutex m;
  std::condition_variable cv;
  bool los = false;
  std::thread anderer([&] {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return los; });
  });
  std::string text = faden_auszug::alle_faeden();
  {
    std::lock_guard lock(m);
    los = true;
  }
  cv.notify_all();
  anderer.join();
  EXPECT_EQ(text.rfind("Current thread ", 0), 0u) << text;
  EXPECT_GE(vorkommen(text, "\nThread "), 1u) << text;
  EXPECT_NE(text.find("haengerwache_test.cpp\", line "), std::string::npos) << text;
  EXPECT_EQ(text.find(", in "), std::string::npos) << text;
}

}  // namespace
}  // namespace quorvel::haengerwache
