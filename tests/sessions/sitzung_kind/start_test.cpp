#include "sessions/sitzung_kind/start.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "data_folders.h"
#include "test_files.h"

namespace quorvel::sitzung_kind {
namespace {
namespace fs = std::filesystem;

TEST(KindStart, TheCommandIsThisExecutableWithTheSwitch) {
  const auto b = kind_befehl();
  ASSERT_EQ(b.size(), 2U);
  EXPECT_EQ(fs::path(b[0]), fs::canonical("/proc/self/exe"));
  EXPECT_EQ(b[1], "--sitzung-kind");
}

// The detached process reports what it got; the test waits for its report
// file, not for a time.
TEST(KindStart, ADetachedProcessHasASessionOfItsOwnAndNoneOfOurDescriptors) {
  const fs::path o = testing::fresh_directory("abgekoppelt");
  const int offen = ::open("/dev/null", O_RDONLY);  // deliberately inheritable
  ASSERT_GE(offen, 3);
  const std::string skript = "echo $$ $(cut -d' ' -f6 /proc/$$/stat) > '" + (o / "sid").string() + "'; " +
                             "readlink /proc/$$/fd/0 > '" + (o / "ein").string() + "'; " +
                             "ls /proc/$$/fd > '" + (o / "fds").string() + "'; " +
                             "echo \"$QUORVEL_PROBE\" > '" + (o / "env").string() + "'; " +
                             "mv '" + (o / "fds").string() + "' '" + (o / "fertig").string() + "'";
  abgekoppelt({"/bin/sh", "-c", skript}, {{"QUORVEL_PROBE", "gesetzt"}});
  const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!fs::exists(o / "fertig")) {
    ASSERT_LT(std::chrono::steady_clock::now(), ende);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::close(offen);
  std::istringstream sid(testing::read_file(o / "sid"));
  long pid = 0, sitzung = 0;
  sid >> pid >> sitzung;
  EXPECT_EQ(pid, sitzung);  // a session leader: a kill of our group misses it
  EXPECT_NE(sitzung, static_cast<long>(::getsid(0)));
  EXPECT_EQ(testing::read_file(o / "ein"), "/dev/null\n");
  std::istringstream fds(testing::read_file(o / "fertig"));
  for (std::string fd; fds >> fd;) EXPECT_NE(fd, std::to_string(offen));
  EXPECT_EQ(testing::read_file(o / "env"), "gesetzt\n");
}

TEST(KindStart, AProgramThatCannotStartIsAnError) {
  EXPECT_THROW(abgekoppelt({"/gibt/es/nicht"}), std::system_error);
  EXPECT_THROW(abgekoppelt({}), std::system_error);
}

}  // namespace
}  // namespace quorvel::sitzung_kind
