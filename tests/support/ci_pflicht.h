#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

// Under CI every daemon and program a fixture starts is installed (the setup
// script puts them there), so a test that would skip elsewhere for a missing
// one fails there instead: a skip would hide that the code went untested.
namespace quorvel::testing {

inline bool im_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0';
}

}  // namespace quorvel::testing

// Ends the current test for a daemon or program that is not there: a skip
// with `why` (a text or a chain of `<<` pieces), or a failure under CI.
#define QUORVEL_SKIP_OR_FAIL_IN_CI(why)     \
  do {                                      \
    if (::quorvel::testing::im_ci()) {      \
      FAIL() << why;                      \
    } else {                                \
      GTEST_SKIP() << why;                \
    }                                       \
  } while (false)
