#pragma once

#include <gtest/gtest.h>

#include "scoped_env.h"

#include <ctime>
#include <optional>

// The time texts are checked in one zone with daylight saving; the zone is
// set before the test body runs and put back after it.
namespace quorvel::sprachnotizen::verbrauch::testbau {

class BerlinZeit : public ::testing::Test {
 protected:
  void SetUp() override {
    zone_.emplace("TZ", "Europe/Berlin");
    ::tzset();
  }
  void TearDown() override {
    zone_.reset();
    ::tzset();
  }

 private:
  std::optional<quorvel::testing::ScopedEnv> zone_;
};

// Monday 3 November 2025, 14:05:09 in Berlin.
inline constexpr double MONTAG_14_05_09 = 1762175109.0;

}  // namespace quorvel::sprachnotizen::verbrauch::testbau
