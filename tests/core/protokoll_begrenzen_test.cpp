#include "core/logdatei.h"
#include "core/protokoll.h"

#include "data_folders.h"
#include "log_test_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace quorvel::protokoll {
namespace {

using testing::read_file;
using testing::write_file;
namespace fs = std::filesystem;
constexpr std::int64_t MiB = 1048576;

class Begrenzen : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    fs::create_directories(work());
    log = work() / "whispercpp.log";
    static double spaeter = 0;
    uhr = spaeter += 1e6;  // far beyond any pause an earlier test left
    auto t = testing::fixed_time(2 * 3600 + 9 * 60 + 12);
    logdatei::set_clocks([this] { return uhr; }, [t] { return t; });
  }
  void TearDown() override {
    set_fault_injector(nullptr);
    logdatei::set_clocks(nullptr, nullptr);
    DataFolderTest::TearDown();
  }
  std::string marke() const { return log.string() + ".kuerzt"; }
  static std::string zeilen(std::int64_t bytes, const char* ende = "\n") {
    std::string out;
    for (int i = 0; static_cast<std::int64_t>(out.size()) < bytes; ++i) out += "zeile " + std::to_string(i) + ende;
    out.resize(static_cast<std::size_t>(bytes));
    return out;
  }
  static std::string kopf(std::int64_t entfernt, std::int64_t grenze, const char* ende = "\n") {
    return "[----] protokoll: gekuerzt, " + std::to_string(entfernt) + " Bytes aelterer Zeilen entfernt (Grenze " +
           std::to_string(grenze) + " Bytes) zeit=2026-10-01T16:13:11" + ende;
  }
  fs::path log;
  double uhr = 0;
};

TEST_F(Begrenzen, SmallOrMissingFilesStayAsTheyAre) {
  EXPECT_EQ(begrenzen(log, 100, 50), 0);
  write_file(log, zeilen(100));
  EXPECT_EQ(begrenzen(log, 100, 50), 0);
  EXPECT_EQ(read_file(log), zeilen(100));
  EXPECT_FALSE(fs::exists(marke()));
}

TEST_F(Begrenzen, ALargeFileKeepsItsEndBehindTheHeader) {
  std::string inhalt = zeilen(3 * MiB);
  write_file(log, inhalt);
  for (std::int64_t behalten : {MiB, 4 * MiB}) {  // never more than half the limit
    write_file(log, inhalt);
    std::int64_t kuerzer = begrenzen(log, 2 * MiB, behalten, true);
    std::string neu = read_file(log);
    std::string rest = inhalt.substr(inhalt.find('\n', inhalt.size() - MiB) + 1);
    std::string k = kopf(static_cast<std::int64_t>(inhalt.size() - rest.size()), 2 * MiB);
    EXPECT_EQ(neu, k + rest);
    EXPECT_EQ(kuerzer, static_cast<std::int64_t>(inhalt.size() - rest.size() - k.size()));
    EXPECT_FALSE(fs::exists(marke()));
  }
}

TEST_F(Begrenzen, NulBytesOfAWriterAtItsOldPositionAreMadeUpFromOlderLines) {
  write_file(log, testing::fixture("nul_luecke.log"));
  EXPECT_GT(begrenzen(log, 120, 60), 0);
  EXPECT_EQ(read_file(log), kopf(165, 120) + "alt 16\nalt 17\nalt 18\nalt 19\nalt 20\nneu 1\nneu 2\nneu 3\n");
}

TEST_F(Begrenzen, AFirstLineBreakPastTheMiddleKeepsThePartialLine) {
  write_file(log, std::string(100, 'a') + "\n" + std::string(10, 'b') + "\n");
  begrenzen(log, 100, 50);
  EXPECT_EQ(read_file(log), kopf(62, 100) + std::string(38, 'a') + "\n" + std::string(10, 'b') + "\n");
  write_file(log, std::string(120, 'x'));
  begrenzen(log, 100, 50);
  EXPECT_EQ(read_file(log), kopf(70, 100) + std::string(50, 'x'));
}

TEST_F(Begrenzen, CrLfTextGetsACrLfHeader) {
  write_file(log, zeilen(200, "\r\n"));
  begrenzen(log, 100, 50);
  std::string neu = read_file(log);
  EXPECT_EQ(neu.substr(0, neu.find('\n') + 1).substr(neu.find('\n') - 1), "\r\n");
}

TEST_F(Begrenzen, AFreshForeignMarkerStopsTheTrimAnOldOneIsReplaced) {
  write_file(log, zeilen(200));
  write_file(marke(), "");
  auto jetzt = fs::file_time_type::clock::now();
  logdatei::set_clocks([this] { return uhr; }, nullptr);
  fs::last_write_time(marke(), jetzt - std::chrono::seconds(30));
  EXPECT_EQ(begrenzen(log, 100, 50), 0);
  EXPECT_TRUE(fs::exists(marke()));
  for (auto alter : {std::chrono::seconds(180), std::chrono::seconds(-3600)}) {
    write_file(log, zeilen(200));
    write_file(marke(), "");
    fs::last_write_time(marke(), jetzt - alter);
    EXPECT_GT(begrenzen(log, 100, 50), 0);
    EXPECT_FALSE(fs::exists(marke()));
  }
}

TEST_F(Begrenzen, AWriterKeepsTheFileUntouched) {
  write_file(log, zeilen(200));
  int schreiber = ::open(log.c_str(), O_WRONLY | O_APPEND);
  EXPECT_EQ(begrenzen(log, 100, 50, true), 0);
  EXPECT_EQ(read_file(log), zeilen(200));
  EXPECT_FALSE(fs::exists(marke()));
  ::close(schreiber);
  EXPECT_GT(begrenzen(log, 100, 50, true), 0);
}

TEST_F(Begrenzen, AFailedTrimPausesEveryTrimForTenMinutes) {
  fs::path anderer = work() / "anderer.log";
  write_file(log, zeilen(200));
  write_file(anderer, zeilen(200));
  set_fault_injector([](const fs::path&) { return std::make_error_code(std::errc::device_or_resource_busy); });
  EXPECT_EQ(begrenzen(log, 100, 50), -1);
  EXPECT_FALSE(fs::exists(marke()));
  set_fault_injector(nullptr);
  uhr += 599;
  EXPECT_EQ(begrenzen(anderer, 100, 50), 0);
  uhr += 1;
  EXPECT_GT(begrenzen(log, 100, 50), 0);
}

TEST_F(Begrenzen, ASecondThreadDoesNotWait) {
  write_file(log, zeilen(200));
  std::promise<void> drinnen, weiter;
  auto weiter_f = weiter.get_future().share();
  set_fault_injector([&](const fs::path&) {
    drinnen.set_value();
    weiter_f.wait();
    return std::error_code();
  });
  auto erster = std::async(std::launch::async, [&] { return begrenzen(log, 100, 50); });
  ASSERT_EQ(drinnen.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(begrenzen(log, 100, 50), 0);
  weiter.set_value();
  EXPECT_GT(erster.get(), 0);
}

}  // namespace
}  // namespace quorvel::protokoll
