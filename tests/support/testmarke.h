#pragma once

#include <gtest/gtest.h>

namespace quorvel::testing {

// The test main's marks of the running test (test_main.cpp): empties both,
// and makes one more of the listeners that set them at each test's start.
void marks_leeren();
::testing::TestEventListener* neue_testmarke();

}  // namespace quorvel::testing
