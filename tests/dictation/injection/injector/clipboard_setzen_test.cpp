#include "dictation/injection/injector/clipboard_setzen.h"

#include <gtest/gtest.h>

#include "sim_desktop.h"

namespace quorvel::injector {
namespace {

using std::chrono::milliseconds;

class ClipboardSetzenTest : public testing::SimDesktopTest {};

TEST_F(ClipboardSetzenTest, TrueOnlyWhenTheTextReadsBack) {
  EXPECT_TRUE(_clipboard_setzen("Hallo Welt"));
  EXPECT_EQ(desk.clipboard_text(), "Hallo Welt");
}

TEST_F(ClipboardSetzenTest, ClipboardManagerHoldIsRiddenOutWithinThreeAttempts) {
  // The manager grabs the clipboard right after our write; the read-back
  // waits for it to let go.
  desk.enable_clipboard_manager(milliseconds(50), false);
  EXPECT_TRUE(_clipboard_setzen("x"));
  EXPECT_EQ(desk.clipboard_text(), "x");
}

TEST_F(ClipboardSetzenTest, ABusyClipboardCountsAsFailed) {
  desk.hold_clipboard(desk.add_process({}));
  const auto start = desk.clock().now();
  EXPECT_FALSE(_clipboard_setzen("x"));
  EXPECT_EQ(elapsed_since(start), milliseconds(3 * 500 + 60 + 120));
}

class Stumm : public platform::TextClipboard {
 public:
  platform::Result<bool> write_text(const std::string&) override {
    return platform::Result<bool>::success(true);
  }
  platform::Result<std::string> read_text() override {
    return platform::Result<std::string>::failure(platform::ERROR_ACCESS_DENIED, "busy");
  }
};

TEST_F(ClipboardSetzenTest, AnUnreadableReadBackIsNoSuccess) {
  Stumm stumm;
  EXPECT_FALSE(_clipboard_setzen("x", &stumm));
}

}  // namespace
}  // namespace quorvel::injector
