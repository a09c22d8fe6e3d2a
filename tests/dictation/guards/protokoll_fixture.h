#pragma once

#include "dictation/guards/speech_guard/protokoll.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel::testing {

// Captures the discard log of the guards for one test.
class ProtokollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    speech_guard::setze_protokoll([this](const std::string& bereich, const std::string& zeile) {
      EXPECT_EQ(bereich, "geist");
      zeilen.push_back(zeile);
    });
  }
  void TearDown() override { speech_guard::setze_protokoll({}); }

  std::vector<std::string> zeilen;
};

}  // namespace quorvel::testing
