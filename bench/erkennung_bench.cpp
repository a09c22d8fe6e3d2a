#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/erkennung.h"

namespace {

// An engine that answers at once with a clean sentence, so the measure is
// what the recognition call adds around one pass.
class Sofort final : public quorvel::recogniser::Recogniser {
 public:
  std::string kind() const override { return "WhisperCppEngine"; }
  bool loaded() const override { return true; }
  void ensure_loaded() override {}
  void stop() override {}
  std::pair<std::string, std::optional<std::string>> transcribe(std::span<const float>,
                                                                const quorvel::recogniser::Aufruf&) override {
    return {"Wir treffen uns morgen um neun Uhr im Büro und besprechen die Zahlen.", "de"};
  }
};

const std::vector<float> AUDIO(16000 * 5);

// Compare with BM_EngineDirect: the difference is the call's own cost on a
// clean first pass.
void BM_ErkenneCleanFirstPass(benchmark::State& state) {
  quorvel::start::NurEngine stand(std::make_shared<Sofort>());
  for (auto _ : state) benchmark::DoNotOptimize(quorvel::start::erkenne(stand, AUDIO, "de"));
}
BENCHMARK(BM_ErkenneCleanFirstPass);

void BM_EngineDirect(benchmark::State& state) {
  Sofort engine;
  for (auto _ : state) benchmark::DoNotOptimize(quorvel::recogniser::erkenne_einmal(engine, AUDIO, {}));
}
BENCHMARK(BM_EngineDirect);

}  // namespace
