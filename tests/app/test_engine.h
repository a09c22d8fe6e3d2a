#pragma once

#include <string>

#include "dictation/engines/recogniser.h"

namespace quorvel::testing {

// An engine of any class name that recognises nothing and is as loaded as
// the test says.
struct TestEngine : recogniser::Recogniser {
  explicit TestEngine(std::string art) : art_(std::move(art)) {}
  std::string kind() const override { return art_; }
  bool loaded() const override { return an; }
  void ensure_loaded() override {}
  std::pair<std::string, std::optional<std::string>> transcribe(std::span<const float>,
                                                                const recogniser::Aufruf&) override {
    return {};
  }
  void stop() override {}

  bool an = true;

 private:
  std::string art_;
};

}  // namespace quorvel::testing
