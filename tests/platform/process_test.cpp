#include "platform/process.h"

#include <gtest/gtest.h>

#include "data_folders.h"
#include "platform/child_process.h"

namespace quorvel::platform {
namespace {

TEST(ProcessTest, CapturesBothOutputsAndTheExitCode) {
  auto dir = quorvel::testing::fresh_directory("proc");
  auto result = run_process({"sh", {"-c", "pwd; echo fehler >&2; exit 3"}, dir, std::chrono::seconds(5)});
  ASSERT_TRUE(result.ok()) << result.error_text;
  EXPECT_EQ(result.value.out, dir.string() + "\n");
  EXPECT_EQ(result.value.err, "fehler\n");
  EXPECT_EQ(result.value.exit_code, 3);
}

TEST(ProcessTest, MissingProgramIsReported) {
  auto result = run_process({"quorvel-kein-solches-programm", {}, {}, std::chrono::seconds(5)});
  EXPECT_EQ(result.last_error, ERROR_FILE_NOT_FOUND);
}

TEST(ProcessTest, MissingWorkingFolderIsReported) {
  auto result = run_process({"true", {}, "/nonexistent/quorvel", std::chrono::seconds(5)});
  EXPECT_FALSE(result.ok());
}

TEST(ProcessTest, TimeOutEndsTheChildAndItsChildren) {
  auto result = run_process({"sh", {"-c", "echo begonnen; sleep 30 & wait"}, {},
                             std::chrono::milliseconds(100)});
  EXPECT_EQ(result.last_error, ERROR_TIMEOUT);
  EXPECT_EQ(result.value.out, "begonnen\n");
  EXPECT_EQ(result.value.exit_code, -1);
}

// A sleeping child that is ended with the test, also when the test fails.
struct Schlaefer {
  std::shared_ptr<Child> kind = start_child({"/bin/sleep", {"30"}, {}, nullptr, true, false, true}).value;
  ~Schlaefer() {
    if (!kind) return;
    kind->kill();
    kind->wait(std::chrono::seconds(5));
  }
};

TEST(ProcessTest, AnIdentityStandsForOneProcessOnly) {
  Schlaefer s;
  ASSERT_TRUE(s.kind);
  auto wer = process_identity(s.kind->pid());
  ASSERT_TRUE(wer.ok()) << wer.error_text;
  EXPECT_EQ(wer.value.image, std::filesystem::canonical("/bin/sleep"));
  EXPECT_GT(wer.value.start_time, 0u);
  auto spaeter = wer.value;
  ++spaeter.start_time;
  EXPECT_EQ(end_process(spaeter, std::chrono::seconds(5)).last_error, ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(s.kind->exit_code());
  auto ende = end_process(wer.value, std::chrono::seconds(5));
  EXPECT_TRUE(ende.ok() && ende.value) << ende.error_text;
  EXPECT_TRUE(s.kind->wait(std::chrono::seconds(5)));
  EXPECT_EQ(process_identity(s.kind->pid()).last_error, ERROR_INVALID_PARAMETER);
  EXPECT_EQ(end_process(wer.value, std::chrono::seconds(5)).last_error, ERROR_INVALID_PARAMETER);
}

TEST(ProcessTest, OwnExecutableIsThisTestProgram) {
  EXPECT_EQ(own_executable().filename(), "platform_tests");
}

}  // namespace
}  // namespace quorvel::platform
