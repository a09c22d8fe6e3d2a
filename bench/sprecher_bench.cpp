// Speaker separation's heavy steps on synthetic data: the agglomeration of
// 3600 voice prints (about 1200 windows of three voices), the assignment of
// 2000 sentences to 2000 segments, the cloud upload's MP3 of up to 109
// minutes, and the filterbank of one minute.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "files/sprecher/bearbeiten.h"
#include "files/sprecher/cloud/lauf.h"
#include "files/sprecher/merkmale.h"
#include "files/sprecher/trennung/cluster.h"

namespace {

using namespace quorvel::sprecher;

void agglomeration(benchmark::State& state) {
  const auto n = static_cast<Eigen::Index>(state.range(0));
  std::mt19937 zufall(1);
  std::normal_distribution<double> v;
  Eigen::MatrixXd e(n, 192);
  for (Eigen::Index r = 0; r < n; ++r) {
    for (Eigen::Index c = 0; c < 192; ++c) e(r, c) = v(zufall) + (r % 5 == c % 5 ? 3.0 : 0.0);
    e.row(r).normalize();
  }
  const Eigen::MatrixXf dist = (1.0 - (e * e.transpose()).array()).min(2.0).max(0.0).matrix().cast<float>();
  const std::vector<double> eins(static_cast<std::size_t>(n), 1.0);
  for (auto _ : state) benchmark::DoNotOptimize(trennung::_durchschnitt_cluster(dist, eins, std::nullopt, 0.35));
}
BENCHMARK(agglomeration)->Arg(3600)->Unit(benchmark::kMillisecond);

void zuordnen(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  bearbeiten::Json saetze = bearbeiten::Json::array(), segmente = bearbeiten::Json::array();
  for (int i = 0; i < n; ++i) {
    saetze.push_back({{"start_s", i * 2.0}, {"ende_s", i * 2.0 + 1.5}, {"text", "t"}});
    segmente.push_back(bearbeiten::Json::array({i * 2.0 - 0.3, i * 2.0 + 1.0, "S" + std::to_string(i % 8 + 1)}));
  }
  for (auto _ : state) benchmark::DoNotOptimize(bearbeiten::zuordnen(saetze, segmente));
}
BENCHMARK(zuordnen)->Arg(2000)->Unit(benchmark::kMillisecond);

void mp3(benchmark::State& state) {
  std::vector<float> ton(static_cast<std::size_t>(state.range(0)) * 60 * 16000);
  for (std::size_t i = 0; i < ton.size(); ++i) ton[i] = 0.3F * std::sin(static_cast<float>(i) * 0.11F);
  for (auto _ : state) benchmark::DoNotOptimize(cloud::_mp3(ton));
  state.counters["minuten"] = static_cast<double>(state.range(0));
}
BENCHMARK(mp3)->Arg(10)->Arg(109)->Unit(benchmark::kMillisecond)->Iterations(1);

void fbank(benchmark::State& state) {
  std::vector<float> ton(60 * 16000);
  for (std::size_t i = 0; i < ton.size(); ++i) ton[i] = 0.3F * std::sin(static_cast<float>(i) * 0.05F);
  for (auto _ : state) benchmark::DoNotOptimize(merkmale::fbank(ton, 32768.0));
}
BENCHMARK(fbank)->Unit(benchmark::kMillisecond);

}  // namespace
