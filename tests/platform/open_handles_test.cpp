#include "platform/open_handles.h"

#include "data_folders.h"
#include "platform/child_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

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
  auto output = AppendFile::open(file);
  ASSERT_TRUE(output.ok());
  auto child = start_child({"/bin/sleep", {"30"}, {}, output.value, true, false, true});
  ASSERT_TRUE(child.ok());
  output.value.reset();  // only the child holds the file now; it runs once start_child returns
  EXPECT_FALSE(no_writer(file).value);
  EXPECT_FALSE(no_writer_listed(file).value);
  child.value->kill();
  child.value->wait(std::chrono::seconds(5));
  EXPECT_TRUE(no_writer(file).value);
}

TEST_F(OpenHandles, AMissingFileCannotBeJudged) {
  auto r = no_writer(work() / "missing.log");
  EXPECT_FALSE(r.ok());
  EXPECT_FALSE(r.value);
}

}  // namespace
}  // namespace quorvel::platform
