#include "platform/open_handles.h"

#include "data_folders.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

extern char** environ;

namespace quorvel::platform {
namespace {

class OpenHandles : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    std::filesystem::create_directories(work());
    file = work() / "child.log";
    std::ofstream(file) << "x\n";
  }
  std::filesystem::path file;
};

TEST_F(OpenHandles, ReadersDoNotCountWritersDo) {
  for (auto ask : {&no_writer, &no_writer_listed}) {
    int reader = ::open(file.c_str(), O_RDONLY);
    auto free = ask(file);
    if (!free.ok()) GTEST_SKIP() << "cannot tell here: " << free.error_text;
    EXPECT_TRUE(free.value);
    int writer = ::open(file.c_str(), O_WRONLY | O_APPEND);
    auto held = ask(file);
    EXPECT_FALSE(held.value);
    EXPECT_EQ(held.last_error, ERROR_SHARING_VIOLATION);
    ::close(writer);
    ::close(reader);
  }
}

TEST_F(OpenHandles, AnInheritedHandleOfAnotherProcessCounts) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, file.c_str(), O_WRONLY | O_APPEND, 0);
  pid_t child = 0;
  char sleep_path[] = "/bin/sleep";
  char seconds[] = "30";
  char* argv[] = {sleep_path, seconds, nullptr};
  ASSERT_EQ(posix_spawn(&child, sleep_path, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The child has the file open once its stdout points at it.
  std::string link = "/proc/" + std::to_string(child) + "/fd/1";
  std::error_code ec;
  for (int i = 0; i < 2000 && std::filesystem::read_symlink(link, ec) != file; ++i) ::usleep(1000);
  EXPECT_FALSE(no_writer(file).value);
  EXPECT_FALSE(no_writer_listed(file).value);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(no_writer(file).value);
}

TEST_F(OpenHandles, AMissingFileCannotBeJudged) {
  auto r = no_writer(work() / "missing.log");
  EXPECT_FALSE(r.ok());
  EXPECT_FALSE(r.value);
}

}  // namespace
}  // namespace quorvel::platform
