#pragma once

#include <atomic>
#include <vector>

#include "sessions/audio/sitzung_ton/leser.h"

// A track held in memory that counts how often it is read.
namespace quorvel::sitzung_ton::testing {

class SpeicherLager : public TonLager {
 public:
  explicit SpeicherLager(std::vector<float> werte) : werte_(std::move(werte)) {}
  std::int64_t len() const override { return static_cast<std::int64_t>(werte_.size()); }
  std::vector<float> read(std::int64_t start, std::int64_t end) override {
    ++lesungen;
    return {werte_.begin() + start, werte_.begin() + end};
  }
  std::atomic<int> lesungen{0};

 private:
  std::vector<float> werte_;
};

}  // namespace quorvel::sitzung_ton::testing
