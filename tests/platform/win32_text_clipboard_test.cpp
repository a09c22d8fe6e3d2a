#include "platform/win32_text_clipboard.h"

#include <gtest/gtest.h>

#include "platform/backend.h"
#include "platform/sim/desktop.h"

namespace quorvel::platform {
namespace {

TEST(Win32TextClipboard, WritesAndReadsUnicodeTextOnTheSimulatedDesktop) {
  auto desk = std::make_shared<sim::Desktop>();
  SimulatedDesktopScope scope(desk);
  auto text = text_clipboard();
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->write_text("Grüße \U0001F600").value);
  EXPECT_EQ(desk->clipboard_text(), "Grüße \U0001F600");
  EXPECT_EQ(text->read_text().value, "Grüße \U0001F600");
  desk->hold_clipboard(desk->add_process({}));
  EXPECT_EQ(text->write_text("x").last_error, ERROR_ACCESS_DENIED);
  EXPECT_EQ(text->read_text().last_error, ERROR_ACCESS_DENIED);
}

TEST(Backend, WithoutASimulatedDesktopThereIsNoWindows) {
  use_simulated_desktop(nullptr);
  EXPECT_FALSE(window_api());
  EXPECT_FALSE(input_api());
  EXPECT_FALSE(clipboard_api());
  EXPECT_EQ(clock(), system_clock());
}

}  // namespace
}  // namespace quorvel::platform
