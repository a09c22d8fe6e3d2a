#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace quorvel::testing {
void init_binary_root();
void remove_binary_root();
}  // namespace quorvel::testing

// Shared entry point of every test binary: the data folders move to a
// temporary directory before the first test, and Qt never looks for a display.
int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("QT_QUICK_BACKEND", "software", 0);
  quorvel::testing::init_binary_root();
  ::testing::InitGoogleMock(&argc, argv);
  int result = RUN_ALL_TESTS();
  quorvel::testing::remove_binary_root();
  return result;
}
