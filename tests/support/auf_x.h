#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/process.h"
#include "scoped_env.h"
#include "x_session.h"

// Windows shown as a user sees them: the current test runs again in a child
// of this binary on an X server of its own, with a window manager, whose Qt
// application is made on that server, so every window is a real X window
// with real focus and real key events, whatever ran before in this process.
namespace quorvel::testing {

inline constexpr const char* AUF_X_MARKE = "QUORVEL_TEST_AUF_X";

inline bool im_x_kind() { return std::getenv(AUF_X_MARKE) != nullptr; }

// In the child: true, the test goes on. Here: runs this one test in a child
// on a fresh X server (with a window manager unless told otherwise), takes
// its verdict over and returns false; skips (or fails under CI, or always
// with `ohne_x_scheitern`) where no X server can start.
inline bool auf_x_server(bool fenstermanager = true, bool ohne_x_scheitern = false) {
  if (im_x_kind()) return true;
  std::string warum;
  const auto x = XSession::start(false, warum, fenstermanager);
  if (!x) {
    if (ohne_x_scheitern || x_required()) {
      ADD_FAILURE() << warum;
    } else {
      [&] { GTEST_SKIP() << warum; }();
    }
    return false;
  }
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const ScopedEnv plattform("QT_QPA_PLATFORM", std::string("xcb"));
  const ScopedEnv marke(AUF_X_MARKE, std::string("1"));
  const auto lauf = platform::run_process(
      {"/proc/self/exe",
       {std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name(), "--gtest_repeat=1"},
       {},
       std::chrono::minutes(2)});
  EXPECT_TRUE(lauf.ok() && lauf.value.exit_code == 0 &&
              lauf.value.out.find("[  PASSED  ] 1 test.") != std::string::npos)
      << lauf.value.out << lauf.value.err;
  return false;
}

}  // namespace quorvel::testing
