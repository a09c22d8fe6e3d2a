// The dashboard's tiles for 5,000 notes, as the page asks after every list
// change and every keystroke of the search: `kacheln` without and with a
// two-word search, against the least any tile list needs, one stable sort of
// the same records by the same key, in the same run.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "notes/dashboard/kacheln.h"

namespace {

using Json = nlohmann::ordered_json;

const Json& notizen() {
  static const Json liste = [] {
    Json l = Json::array();
    for (int i = 0; i < 5000; ++i) {
      l.push_back(Json{{"id", "Notiz " + std::to_string(i) + ".md"},
                       {"titel", "Einkauf Nummer " + std::to_string(i)},
                       {"text", "Milch, Brot und " + std::to_string(i * 7) + " andere Dinge für die Woche"},
                       {"prio", 1 + i % 3},
                       {"erledigt", i % 5 == 0},
                       {"erstellt", "2026-11-" + std::to_string(10 + i % 18) + "T" + std::to_string(10 + i % 12) +
                                        ":30:00+01:00"},
                       {"lesbar", true}});
    }
    return l;
  }();
  return liste;
}

const Json EINSTELLUNGEN = {{"prio_drei_hoechste", false}, {"prio_farben", Json::array({0, 1, 2})}};

void BM_Kacheln(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(quorvel::notiz_dashboard::kacheln(notizen(), EINSTELLUNGEN, "", true));
}
BENCHMARK(BM_Kacheln)->Unit(benchmark::kMillisecond);

void BM_KachelnMitSuche(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(quorvel::notiz_dashboard::kacheln(notizen(), EINSTELLUNGEN, "milch woche", true));
  }
}
BENCHMARK(BM_KachelnMitSuche)->Unit(benchmark::kMillisecond);

void BM_NurSortieren(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<const Json*> zeiger;
    for (const Json& d : notizen()) zeiger.push_back(&d);
    std::stable_sort(zeiger.begin(), zeiger.end(), [](const Json* a, const Json* b) {
      const long long pa = (*a)["prio"].get<long long>(), pb = (*b)["prio"].get<long long>();
      if (pa != pb) return pa < pb;
      const auto& ea = (*a)["erstellt"].get_ref<const std::string&>();
      const auto& eb = (*b)["erstellt"].get_ref<const std::string&>();
      if (ea != eb) return eb < ea;
      return (*a)["id"].get_ref<const std::string&>() < (*b)["id"].get_ref<const std::string&>();
    });
    benchmark::DoNotOptimize(zeiger.data());
  }
}
BENCHMARK(BM_NurSortieren)->Unit(benchmark::kMillisecond);

}  // namespace
