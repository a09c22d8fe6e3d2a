#include "core/logdatei.h"

#include "core/atomic_file.h"
#include "data_folders.h"
#include "log_test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace quorvel::logdatei {
namespace {

using testing::read_file;
using testing::write_file;
namespace fs = std::filesystem;

class Logdatei : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    fs::create_directories(work());
    log = work() / "quorvel.log";
    auto t = testing::fixed_time();
    set_clocks(nullptr, [t] { return t; });
    vergessen();
  }
  void TearDown() override {
    wache_stoppen();
    set_fault_injector(nullptr);
    atomic_file::set_fault_injector(nullptr);
    set_clocks(nullptr, nullptr);
    DataFolderTest::TearDown();
  }
  // Waits, in short steps, until `done` holds or a generous bound passes.
  template <class F>
  static bool eventually(F done) {
    for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
  }
  fs::path log;
};

const std::string GEWECHSELT =
    "[----] protokoll: gewechselt am 2026-10-01 14:03:59, vorher 101 Bytes, aeltere Zeilen in quorvel.log.1\n";

TEST_F(Logdatei, AppendAddsOneLineEndWhereMissing) {
  struct Fall {
    std::string text, written;
  };
  for (const Fall& f : {Fall{"abc", "abc\n"}, Fall{"abc\n", "abc\n"}, Fall{"", "\n"}, Fall{"a\nb", "a\nb\n"},
                        Fall{"a\n\n", "a\n\n"}, Fall{"bad \xff byte", "bad ? byte\n"}}) {
    fs::remove(log);
    EXPECT_TRUE(anhaengen(log, f.text));
    EXPECT_EQ(read_file(log), f.written) << f.text;
  }
}

TEST_F(Logdatei, AppendsFromManyThreadsNeverInterleave) {
  std::vector<std::thread> faeden;
  for (int t = 0; t < 4; ++t) {
    faeden.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) warnung(log, "faden " + std::to_string(t) + " zeile " + std::to_string(i), "anhang", false);
    });
  }
  for (auto& f : faeden) f.join();
  std::string text = read_file(log);
  std::size_t zeilen = 0;
  for (std::size_t a = 0, e; a < text.size(); a = e + 1, ++zeilen) {
    e = text.find('\n', a);
    std::string zeile = text.substr(a, e - a);
    if (zeilen % 2) {
      EXPECT_EQ(zeile, "anhang");
    } else {
      EXPECT_EQ(zeile.rfind("faden ", 0), 0u) << zeile;
    }
  }
  EXPECT_EQ(zeilen, 4000u);
}

TEST_F(Logdatei, AnAppendThatCannotWriteReportsFalse) {
  EXPECT_FALSE(anhaengen(work() / "missing" / "quorvel.log", "x"));
  set_fault_injector([](Schritt s, const fs::path&) {
    return s == Schritt::Anhaengen ? std::make_error_code(std::errc::permission_denied) : std::error_code();
  });
  EXPECT_FALSE(anhaengen(log, "x"));
  EXPECT_FALSE(fs::exists(log));
}

TEST_F(Logdatei, TheAppendThatReachesTheCheckStepRotates) {
  write_file(log, std::string(GRENZE_BYTES, 'x') + "\n");
  std::string umlaute;
  for (std::size_t i = 0; i + 2 < PRUEF_BYTES; ++i) umlaute += "\xC3\xA4";  // counts once each
  ASSERT_TRUE(anhaengen(log, umlaute));  // PRUEF_BYTES - 1 with its line end
  EXPECT_FALSE(fs::exists(log.string() + ".1"));
  ASSERT_TRUE(anhaengen(log, ""));
  EXPECT_TRUE(fs::exists(log.string() + ".1"));
  EXPECT_LT(fs::file_size(log), 200u);
}

TEST_F(Logdatei, NothingToRotate) {
  EXPECT_FALSE(wechseln_wenn_noetig(log, 100));
  write_file(log, std::string(99, 'a') + "\n");
  EXPECT_FALSE(wechseln_wenn_noetig(log, 100));
  EXPECT_FALSE(wechseln_wenn_noetig(log, 0));
  EXPECT_EQ(fs::file_size(log), 100u);
  EXPECT_FALSE(fs::exists(log.string() + ".1"));
}

TEST_F(Logdatei, RotationSavesTheNewestLinesAndShiftsThePredecessors) {
  write_file(log.string() + ".1", "older\n");
  write_file(log.string() + ".2", "oldest\n");
  std::string inhalt = "first line, cut.\n" + std::string(40, 'b') + "\n" + std::string(42, 'c') + "\n";
  ASSERT_EQ(inhalt.size(), 101u);
  write_file(log, inhalt);
  ASSERT_TRUE(wechseln_wenn_noetig(log, 100));
  EXPECT_EQ(read_file(log), GEWECHSELT);
  EXPECT_EQ(read_file(log.string() + ".1"), std::string(40, 'b') + "\n" + std::string(42, 'c') + "\n");
  EXPECT_EQ(read_file(log.string() + ".2"), "older\n");
  EXPECT_FALSE(fs::exists(log.string() + ".3"));
  EXPECT_EQ(vorgaenger(log), (std::vector<std::string>{log.string() + ".1", log.string() + ".2"}));
}

TEST_F(Logdatei, AnEndWithoutLineFeedGoesWhole) {
  write_file(log, std::string(101, 'z'));
  ASSERT_TRUE(wechseln_wenn_noetig(log, 100));
  EXPECT_EQ(read_file(log.string() + ".1"), std::string(100, 'z'));
}

TEST_F(Logdatei, APredecessorThatCannotBeWrittenKeepsTheYoungerHalfInTheLog) {
  atomic_file::set_fault_injector([](atomic_file::Step s, const fs::path&) {
    return s == atomic_file::Step::Write ? std::make_error_code(std::errc::no_space_on_device) : std::error_code();
  });
  std::string inhalt;
  for (int i = 0; i < 10; ++i) inhalt += "line " + std::to_string(i) + " ....\n";  // 12 bytes each
  write_file(log, inhalt);
  ASSERT_TRUE(wechseln_wenn_noetig(log, 100));
  EXPECT_EQ(read_file(log), "line 6 ....\nline 7 ....\nline 8 ....\nline 9 ....\n"
                            "[----] protokoll: gekuerzt am 2026-10-01 14:03:59, vorher 120 Bytes, "
                            "quorvel.log.1 liess sich nicht schreiben\n");
  for (const auto& e : fs::directory_iterator(work())) EXPECT_EQ(e.path().extension(), ".log") << e.path();
}

TEST_F(Logdatei, ALockedLogIsLeftAsItWasAndRetriedAtTheNextCheck) {
  bool gesperrt = true;
  set_fault_injector([&](Schritt s, const fs::path&) {
    return s == Schritt::Oeffnen && gesperrt ? std::make_error_code(std::errc::device_or_resource_busy)
                                             : std::error_code();
  });
  write_file(log.string() + ".1", "older\n");
  write_file(log, std::string(200, 'q') + "\n");
  EXPECT_FALSE(wechseln_wenn_noetig(log, 100));
  EXPECT_EQ(read_file(log.string() + ".1"), "older\n");
  EXPECT_FALSE(fs::exists(log.string() + ".2"));
  gesperrt = false;
  EXPECT_TRUE(wechseln_wenn_noetig(log, 100));
}

TEST_F(Logdatei, TailReadsMissingEmptyAndBudgetlessAsTheyAre) {
  EXPECT_EQ(schwanz(log), std::nullopt);
  write_file(log, "");
  EXPECT_EQ(schwanz(log), "");
  write_file(log, "a\nb\n");
  EXPECT_EQ(schwanz(log, std::nullopt, 0), std::nullopt);
  write_file(log, "a\r\nb\rc\xe2\x80\xa8" "d\n\xff");
  EXPECT_EQ(schwanz(log), "a\nb\nc\nd\n\xEF\xBF\xBD");
}

TEST_F(Logdatei, TailAfterARotationAndWithASharedBudget) {
  std::string inhalt;
  for (int i = 0; i < 20; ++i) inhalt += "zeile " + std::to_string(i + 10) + "\n";  // 9 bytes each
  write_file(log, inhalt);
  ASSERT_TRUE(wechseln_wenn_noetig(log, 100));
  EXPECT_EQ(schwanz(log), GEWECHSELT.substr(0, GEWECHSELT.size() - 1).replace(GEWECHSELT.find("101"), 3, "180"));
  auto beide = schwanz(log, 2, LESE_MAX_BYTES, true);
  ASSERT_TRUE(beide);
  EXPECT_EQ(beide->substr(0, 9), "zeile 29\n");
  // 120 bytes: the marker takes 102, ".1" gets the 18 left and loses its
  // partial first line.
  EXPECT_EQ(schwanz(log, std::nullopt, 120, true)->substr(0, 9), "zeile 29\n");
  // Once the file itself gave the lines asked for, ".1" is not read at all.
  EXPECT_EQ(schwanz(log, 1, LESE_MAX_BYTES, true)->substr(0, 6), "[----]");
  write_file(log, "abc\ndef\nghi\n");
  EXPECT_EQ(schwanz(log, std::nullopt, 6), "ghi");
}

TEST_F(Logdatei, TheWatchChecksTheLatestPathAndStops) {
  fs::path zweiter = work() / "zweiter.log";
  write_file(zweiter, std::string(GRENZE_BYTES + 10, 'w'));
  ASSERT_TRUE(wache_starten(log, 0.001, 0.001));
  EXPECT_TRUE(wache_starten(zweiter));
  EXPECT_TRUE(wache_laeuft());
  EXPECT_TRUE(eventually([&] { return fs::exists(zweiter.string() + ".1"); }));
  wache_stoppen();
  EXPECT_FALSE(wache_laeuft());
  wache_stoppen();
  EXPECT_FALSE(wache_laeuft());
}

TEST_F(Logdatei, AWatchWithBadTimingsStartsNothingAndKeepsThePath) {
  fs::path anderer = work() / "anderer.log";
  EXPECT_FALSE(wache_starten(log, std::nan(""), 1.0));
  EXPECT_FALSE(wache_starten(log, 1.0, -1.0));
  EXPECT_FALSE(wache_laeuft());
  write_file(log, std::string(GRENZE_BYTES + 10, 'w'));
  ASSERT_TRUE(wache_starten(log, 0.001, 0.001));
  EXPECT_FALSE(wache_starten(anderer, 0.0, 1.0));
  EXPECT_TRUE(eventually([&] { return fs::exists(log.string() + ".1"); }));
}

TEST_F(Logdatei, TheWatchMayStopItself) {
  write_file(log, std::string(GRENZE_BYTES + 10, 'w'));
  std::atomic<bool> gestoppt{false};
  set_fault_injector([&](Schritt s, const fs::path&) {
    if (s == Schritt::Oeffnen && !gestoppt.exchange(true)) wache_stoppen();
    return std::error_code();
  });
  ASSERT_TRUE(wache_starten(log, 0.001, 0.001));
  EXPECT_TRUE(eventually([&] { return gestoppt.load() && !wache_laeuft(); }));
  EXPECT_TRUE(wache_starten(log, 0.001, 0.001));  // a fresh thread
  EXPECT_TRUE(wache_laeuft());
}

}  // namespace
}  // namespace quorvel::logdatei
