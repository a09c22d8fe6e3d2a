#include "platform/process.h"

#include <gtest/gtest.h>

#include "data_folders.h"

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

TEST(ProcessTest, OwnExecutableIsThisTestProgram) {
  EXPECT_EQ(own_executable().filename(), "platform_tests");
}

}  // namespace
}  // namespace quorvel::platform
