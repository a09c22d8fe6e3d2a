// ensure_fresh on a token valid for an hour, from one thread and from eight
// at once: the common case must stay a plain state read without a lock of
// the refresh and without the network, however many workers ask.
#include <benchmark/benchmark.h>

#include "account/fassung.h"
#include "account/frische.h"
#include "account/konto_fixture.h"
#include "core/paths.h"

namespace {

namespace testing = quorvel::testing;
namespace account = quorvel::account;

struct Umgebung {
  Umgebung() {
    testing::point_data_folders_at(testing::fresh_directory("konto-frische"));
    quorvel::paths::nutzerordner_vergessen();
    quorvel::signatur_ring::setze_schluessel({server.public_b64()});
    stand.status = "active";
    stand.access_exp = testing::jetzt_s() + 3600;
    stand.access_token =
        server.token({{"sub", "u-bench"}, {"sid", "s-bench"}, {"exp", stand.access_exp}});
    stand.refresh_token = "r-bench";
    account::save_state(stand);
    // The running release counts as reported, so no report makes it refresh.
    account::_fassung_vermerken();
  }
  testing::Signierer server;
  account::AccountState stand;
};

const Umgebung& umgebung() {
  static const Umgebung u;
  return u;
}

void BM_EnsureFreshFrischesToken(benchmark::State& state) {
  const account::AccountState st = umgebung().stand;
  for (auto _ : state) {
    auto frisch = account::ensure_fresh(st);
    if (!frisch || frisch->access_token != st.access_token) state.SkipWithError("refreshed or lost");
    benchmark::DoNotOptimize(frisch);
  }
}
BENCHMARK(BM_EnsureFreshFrischesToken)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
