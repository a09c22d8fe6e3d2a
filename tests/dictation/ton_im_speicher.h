#pragma once

#include "dictation/audio/aufnahme_speicher.h"

#include <memory>
#include <stdexcept>
#include <vector>

namespace quorvel::testing {

// An archive whose sections live in memory; it counts the samples read and can
// be told to fail, so readers' bounds and error paths show.
class TonImSpeicher : public aufnahme_speicher::TonProtokoll {
 public:
  static std::shared_ptr<TonImSpeicher> make(std::vector<float> samples, int rate = 16000) {
    auto archive = std::make_shared<TonImSpeicher>();
    archive->samples_ = std::move(samples);
    archive->rate_ = rate;
    return archive;
  }

  std::size_t laenge() const override { return samples_.size(); }
  int sample_rate() const override { return rate_; }
  const std::filesystem::path& directory() const override { return directory_; }

  mutable std::size_t gelesen = 0;
  mutable std::size_t groesste_lesung = 0;
  bool kaputt = false;

 protected:
  std::vector<float> lies(std::size_t start, std::size_t end) const override {
    if (kaputt) throw std::runtime_error("section unreadable");
    gelesen += end - start;
    groesste_lesung = std::max(groesste_lesung, end - start);
    return {samples_.begin() + static_cast<long>(start), samples_.begin() + static_cast<long>(end)};
  }

 private:
  std::vector<float> samples_;
  int rate_ = 16000;
  std::filesystem::path directory_ = "memory";
};

}  // namespace quorvel::testing
