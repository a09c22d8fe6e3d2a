#include "core/atomic_file.h"
#include "core/atomic_file_reste.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include "data_folders.h"
#include "test_files.h"

namespace quorvel::atomic_file {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public quorvel::testing::DataFolderTest {
 protected:
  void TearDown() override {
    set_fault_injector(nullptr);
    DataFolderTest::TearDown();
  }
  // Everything in the folder besides the target itself.
  static int leftovers(const fs::path& folder, const fs::path& target) {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(folder)) n += entry.path() != target;
    return n;
  }
};

TEST_F(AtomicFileTest, CreatesAndReplacesKeepingTheMode) {
  fs::path target = work() / "config.json";
  ASSERT_FALSE(replace(target, "{\"a\": 1}"));
  EXPECT_EQ(testing::read_file(target), "{\"a\": 1}");
  ::chmod(target.c_str(), 0600);
  ASSERT_FALSE(replace(target, ""));
  EXPECT_EQ(testing::read_file(target), "");
  struct stat st {};
  ::stat(target.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(leftovers(work(), target), 0);
}

TEST_F(AtomicFileTest, WithoutReplacingAnExistingTargetStaysAndTheTemporaryGoes) {
  fs::path target = work() / "export.json";
  testing::write_file(target, "earlier");
  Options neu_nur;
  neu_nur.no_replace = true;
  EXPECT_EQ(replace(target, "later", neu_nur), std::errc::file_exists);
  EXPECT_EQ(testing::read_file(target), "earlier");
  EXPECT_EQ(leftovers(work(), target), 0);
  fs::path neu = work() / "export (2).json";
  ASSERT_FALSE(replace(neu, "later", neu_nur));
  EXPECT_EQ(testing::read_file(neu), "later");
}

// A writer whose partial file a sweep finds by name: a stale one (longer than
// the new bytes) is overwritten, holds exactly the new bytes when the step
// before the rename runs, the new file gets the given mode over the old one's,
// and a failed sync leaves neither the partial file nor a changed target.
TEST_F(AtomicFileTest, ACallerNamedPartialFileIsOverwrittenAndGoneAfterwards) {
  fs::path target = work() / "0911-113805-3.wav";
  fs::path partial = work() / "0911-113805-3.teil";
  testing::write_file(partial, "stale bytes of a killed writer");
  testing::write_file(target, "old");
  ::chmod(target.c_str(), 0644);
  std::string seen;
  Options options{.partial = partial, .mode = 0600, .before_rename = [&] {
                    seen = testing::read_file(partial);
                    return std::error_code{};
                  }};
  ASSERT_FALSE(replace(target, "new", options));
  EXPECT_EQ(seen, "new");
  EXPECT_EQ(testing::read_file(target), "new");
  EXPECT_FALSE(fs::exists(partial));
  struct stat st {};
  ::stat(target.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  set_fault_injector([](Step step, const fs::path&) {
    return step == Step::Flush ? std::make_error_code(std::errc::io_error) : std::error_code{};
  });
  EXPECT_EQ(replace(target, "newer", Options{.partial = partial, .mode = 0600, .before_rename = {}}), std::make_error_code(std::errc::io_error));
  EXPECT_EQ(testing::read_file(target), "new");
  EXPECT_EQ(leftovers(work(), target), 0);
}

// An exclusive partial file never takes over a name that is in use: the file
// standing there and the target both stay as they were.
TEST_F(AtomicFileTest, AnExclusivePartialFileLeavesAnExistingOneAlone) {
  fs::path target = work() / "startseite.json";
  fs::path partial = work() / "startseite.json.1a2b.neu";
  testing::write_file(target, "old");
  testing::write_file(partial, "another writer's bytes");
  Options options;
  options.partial = partial;
  options.partial_exclusive = true;
  EXPECT_TRUE(replace(target, "new", options) == std::errc::file_exists);
  EXPECT_EQ(testing::read_file(partial), "another writer's bytes");
  EXPECT_EQ(testing::read_file(target), "old");
  fs::remove(partial);
  ASSERT_FALSE(replace(target, "new", options));
  EXPECT_EQ(testing::read_file(target), "new");
  EXPECT_EQ(leftovers(work(), target), 0);
}

TEST_F(AtomicFileTest, EveryFailingStepKeepsTheOldFileAndLeavesNoTemporary) {
  fs::path target = work() / "history.json";
  ASSERT_FALSE(replace(target, "old"));
  for (Step failing : {Step::Create, Step::Write, Step::Flush, Step::Rename}) {
    std::error_code denied(EACCES, std::system_category());
    set_fault_injector([&](Step step, const fs::path&) {
      return step == failing ? denied : std::error_code{};
    });
    EXPECT_EQ(replace(target, "new"), denied);
    EXPECT_THROW(replace_or_throw(target, "new"), std::system_error);
    EXPECT_EQ(testing::read_file(target), "old");
    EXPECT_EQ(leftovers(work(), target), 0);
  }
}

TEST_F(AtomicFileTest, ReallyReadOnlyFolderFails) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders; the fault seam covers it";
  fs::path folder = work() / "ro";
  fs::create_directories(folder);
  ASSERT_FALSE(replace(folder / "a.json", "old"));
  ::chmod(folder.c_str(), 0500);
  EXPECT_TRUE(replace(folder / "a.json", "new"));
  ::chmod(folder.c_str(), 0700);
  EXPECT_EQ(testing::read_file(folder / "a.json"), "old");
}

TEST_F(AtomicFileTest, MissingFolderFailsAndCreatesNothing) {
  fs::path target = work() / "missing" / "a.json";
  EXPECT_TRUE(replace(target, "x"));
  EXPECT_FALSE(fs::exists(work() / "missing"));
}

TEST_F(AtomicFileTest, TargetThatIsAFolderFailsWithoutLeftovers) {
  fs::path target = work() / "folder";
  fs::create_directories(target / "inside");
  EXPECT_TRUE(replace(target, "x"));
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  EXPECT_EQ(leftovers(work(), target), 0);
}

TEST_F(AtomicFileTest, ConcurrentWritersEachLeaveAWholeFile) {
  fs::path target = work() / "shared.txt";
  std::string a(100000, 'a'), b(100000, 'b');
  std::thread t1([&] { for (int i = 0; i < 20; ++i) replace(target, a); });
  std::thread t2([&] { for (int i = 0; i < 20; ++i) replace(target, b); });
  t1.join();
  t2.join();
  std::string content = testing::read_file(target);
  EXPECT_TRUE(content == a || content == b);
  EXPECT_EQ(leftovers(work(), target), 0);
}

TEST_F(AtomicFileTest, ACallbackThatFailsOrThrowsStopsTheReplacementBeforeTheRename) {
  fs::path target = work() / "k.wav";
  ASSERT_FALSE(replace(target, "old"));
  Options options;
  options.partial = work() / "k.teil";
  const std::error_code full(ENOSPC, std::system_category());
  options.before_rename = [&] { return full; };
  EXPECT_EQ(replace(target, "new", options), full);
  options.before_rename = []() -> std::error_code { throw std::runtime_error("side file"); };
  EXPECT_THROW(replace(target, "new", options), std::runtime_error);
  EXPECT_EQ(testing::read_file(target), "old");
  EXPECT_EQ(leftovers(work(), target), 0);
}

// A writer killed between create and rename leaves its temporary file; the
// sweep at the next start takes exactly those of writers that are gone and
// leaves a running writer's file and every other name alone.
TEST_F(AtomicFileTest, TheSweepRemovesTheTemporariesOfKilledWritersOnly) {
  const fs::path tief = work() / "konto" / "a";
  fs::create_directories(tief);
  // A writer process that dies once its bytes are on disk, before the rename.
  const auto stirbt_beim_schreiben = [](const fs::path& ziel) {
    const pid_t kind = ::fork();
    if (kind == 0) {
      Options stirbt;
      stirbt.before_rename = []() -> std::error_code { ::_exit(0); };
      replace(ziel, "{}", stirbt);
      ::_exit(1);
    }
    int status = 0;
    return kind > 0 && ::waitpid(kind, &status, 0) == kind && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  ASSERT_TRUE(stirbt_beim_schreiben(work() / "settings.json"));
  ASSERT_TRUE(stirbt_beim_schreiben(tief / "stats.json"));
  const std::string eigen = ".b.json." + std::to_string(::getpid()) + ".7.tmp";
  for (const fs::path& bleibt : {work() / eigen, work() / "x.tmp", work() / ".c.json.abc.1.tmp", work() / "settings.json"})
    quorvel::testing::write_file(bleibt, "?");
  int vorher = 0;
  for (const auto& e : fs::recursive_directory_iterator(work())) vorher += e.path().extension() == ".tmp";
  ASSERT_EQ(vorher, 5) << "each killed writer left its temporary file";

  EXPECT_EQ(verwaiste_entfernen(work()), 2);
  std::vector<std::string> uebrig;
  for (const auto& e : fs::recursive_directory_iterator(work())) {
    if (e.is_regular_file()) uebrig.push_back(fs::relative(e.path(), work()).string());
  }
  std::sort(uebrig.begin(), uebrig.end());
  std::vector<std::string> erwartet{eigen, ".c.json.abc.1.tmp", "settings.json", "x.tmp"};
  std::sort(erwartet.begin(), erwartet.end());
  EXPECT_EQ(uebrig, erwartet);
}

}  // namespace
}  // namespace quorvel::atomic_file
