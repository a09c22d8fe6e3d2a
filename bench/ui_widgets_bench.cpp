// The lookup on the path of every shown text, with and without named values,
// against one plain hash-map lookup in the same catalogue; and a tinted icon
// served from its cache against one read and tinted anew.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>

#include "ui/widgets/i18n.h"
#include "ui/widgets/icons.h"

namespace {

using namespace quorvel::ui;

void BM_t_ohne_werte(benchmark::State& state) {
  i18n::init("de");
  for (auto _ : state) benchmark::DoNotOptimize(i18n::t("main.running.title"));
}
BENCHMARK(BM_t_ohne_werte);

void BM_t_mit_werten(benchmark::State& state) {
  i18n::init("de");
  const i18n::Werte werte{{"ptt", std::string("F9")}, {"toggle", std::string("F10")}};
  for (auto _ : state) benchmark::DoNotOptimize(i18n::t("main.running.body", werte));
}
BENCHMARK(BM_t_mit_werten);

void BM_hashmap_nachschlagen(benchmark::State& state) {
  auto kat = i18n::_read("de");
  std::unordered_map<std::string, std::string> karte(kat.begin(), kat.end());
  const std::string key = "main.running.title";
  for (auto _ : state) benchmark::DoNotOptimize(karte.find(key)->second);
}
BENCHMARK(BM_hashmap_nachschlagen);

std::filesystem::path icon_ordner() {
  auto dir = std::filesystem::temp_directory_path() / "quorvel_icon_bench";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "kreis.svg")
      << R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" stroke="currentColor"><circle cx="12" cy="12" r="10"/></svg>)";
  return dir;
}

void BM_tinted_svg_treffer(benchmark::State& state) {
  icons::_set_icons_dir_for_tests(icon_ordner());
  icons::tinted_svg("kreis", "#4285F4");
  for (auto _ : state) benchmark::DoNotOptimize(icons::tinted_svg("kreis", "#4285F4"));
}
BENCHMARK(BM_tinted_svg_treffer);

void BM_tinted_svg_fehlschlag(benchmark::State& state) {
  icons::_set_icons_dir_for_tests(icon_ordner());
  for (auto _ : state) {
    icons::svg_text_cache_clear();
    icons::tinted_svg_cache_clear();
    benchmark::DoNotOptimize(icons::tinted_svg("kreis", "#4285F4"));
  }
}
BENCHMARK(BM_tinted_svg_fehlschlag);

}  // namespace
