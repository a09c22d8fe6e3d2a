#pragma once

#include <functional>
#include <string>
#include <utility>

#include "dictation/engines/recogniser.h"

// An engine that answers at once with a clean sentence, so a benchmark
// measures what our code adds around the passes.
namespace quorvel::bench {

class Sofort final : public recogniser::Recogniser {
 public:
  explicit Sofort(std::function<void()> bei_aufruf = {}) : bei_aufruf_(std::move(bei_aufruf)) {}
  std::string kind() const override { return "WhisperCppEngine"; }
  bool loaded() const override { return true; }
  void ensure_loaded() override {}
  void stop() override {}
  std::pair<std::string, std::optional<std::string>> transcribe(std::span<const float>,
                                                                const recogniser::Aufruf&) override {
    if (bei_aufruf_) bei_aufruf_();
    return {"Wir treffen uns morgen um neun Uhr im Büro und besprechen die Zahlen.", "de"};
  }

 private:
  std::function<void()> bei_aufruf_;
};

}  // namespace quorvel::bench
