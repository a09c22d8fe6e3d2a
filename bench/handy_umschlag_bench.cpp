// Opening a 32 MiB note envelope against a bare AES-256-GCM decrypt of the
// same bytes in the same run: the form check and header read should cost
// next to nothing beside the cipher (opening holds one plaintext copy).
#include <benchmark/benchmark.h>

#include "phone/handy/krypto.h"
#include "phone/handy/umschlag.h"

namespace {
using namespace quorvel::handy;

const std::string K(32, 'k');
const std::string NONCE(12, 'n');

const std::string& grosser_umschlag() {
  static const std::string u = [] {
    const std::string kopf_probe = umschlag::baue(K, "AAAAAAAAAAAAAAAAAAAAAA", "0f8fad5b-d9cb-469f-a165-70867728950e", 1, 1,
                                                  "audio/mp4", "", NONCE);
    const std::size_t kopf = kopf_probe.size() - 34;
    return umschlag::baue(K, "AAAAAAAAAAAAAAAAAAAAAA", "0f8fad5b-d9cb-469f-a165-70867728950e", 1, 1, "audio/mp4",
                          std::string(umschlag::MAX_UMSCHLAG - 34 - kopf, 'a'), NONCE);
  }();
  return u;
}

void BM_Oeffne32MiB(benchmark::State& state) {
  const std::string& u = grosser_umschlag();
  for (auto _ : state) benchmark::DoNotOptimize(umschlag::oeffne(u, K));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * u.size()));
}
BENCHMARK(BM_Oeffne32MiB)->Unit(benchmark::kMillisecond);

void BM_BlossesGcm32MiB(benchmark::State& state) {
  const std::string& u = grosser_umschlag();
  const std::size_t ende = umschlag::lies_kopf(u).ende;
  const std::string_view sicht(u);
  for (auto _ : state) {
    benchmark::DoNotOptimize(krypto::gcm_oeffnen(K, sicht.substr(ende, 12), sicht.substr(0, ende), sicht.substr(ende + 12)));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * u.size()));
}
BENCHMARK(BM_BlossesGcm32MiB)->Unit(benchmark::kMillisecond);

}  // namespace
