#include "platform/dll_search.h"

#include <gtest/gtest.h>

#include "platform/windows_error.h"

namespace quorvel::platform {
namespace {

TEST(DllSearch, RecordedCallsSucceedAndSayWhatTheyWouldHaveDone) {
  RecordedDllSearch search;
  EXPECT_TRUE(search.SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS).value);
  auto first = search.AddDllDirectory("/opt/quorvel/external-qt/qt");
  auto second = search.AddDllDirectory("/opt/quorvel/external-qt/qt/openssl");
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_NE(first.value, 0u);
  EXPECT_NE(first.value, second.value);
  EXPECT_TRUE(search.RemoveDllDirectory(first.value).value);
  EXPECT_EQ(search.trace(),
            (std::vector<std::string>{
                "SetDefaultDllDirectories(0x1000)",
                "AddDllDirectory(/opt/quorvel/external-qt/qt) = " + std::to_string(first.value),
                "AddDllDirectory(/opt/quorvel/external-qt/qt/openssl) = " +
                    std::to_string(second.value),
                "RemoveDllDirectory(" + std::to_string(first.value) + ")"}));
}

TEST(WindowsError, KeepsTheWindowsNumber) {
  std::error_code code = windows_error(ERROR_ACCESS_DENIED);
  EXPECT_EQ(code.value(), 5);
  EXPECT_STREQ(code.category().name(), "windows");
  EXPECT_EQ(code.message(), "Access is denied.");
  EXPECT_EQ(windows_error(1234).message(), "Windows error 1234");
}

}  // namespace
}  // namespace quorvel::platform
