#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "daten_ordner.h"
#include "core/file_ops.h"
#include "notes/cloud/abgleich.h"
#include "notes/cloud/ordner.h"
#include "notes/sprachnotizen/ablage_format.h"
#include "phone/mailbox/netz.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvel::sprachnotizen;
using Json = nlohmann::ordered_json;

quorvel::bench::DatenOrdner ordner_des_laufs("notizcloud");

// 2,000 notes that the cloud holds as well, and the list answer the relay
// gives for them: a steady pass, where nothing has changed on either side.
struct Lage {
  fs::path ordner = ordner_des_laufs.wurzel / "Notizen";
  std::string liste;
  Lage() {
    fs::create_directories(ordner);
    Json saetze = Json::array();
    for (int i = 0; i < 2000; ++i) {
      char id[37];
      std::snprintf(id, sizeof id, "%08x-0000-4000-8000-000000000000", i);
      const std::string titel = "Notiz " + std::to_string(i);
      typen::Notiz n = ablage::neu(titel, typen::Prioritaet::ZWEI, typen::Quelle::GETIPPT, std::string(400, 'x'));
      std::ofstream(ordner / (titel + ".md"), std::ios::binary)
          << ablage::inhalt_bauen(n, {std::string("cloud_id: ") + id});
      saetze.push_back(Json{{"id", id}, {"titel", titel}, {"text", n.text}, {"prio", 2}, {"erledigt", false},
                            {"rev", i + 1}, {"geloescht", false}});
    }
    liste = Json{{"notizen", saetze}, {"rev", 2000}}.dump();
  }
};

Lage& lage() {
  static Lage l;
  return l;
}

void BM_SyncDurchgang2000(benchmark::State& state) {
  Lage& l = lage();
  notizen_cloud::Abgleich abgleich(ordner_des_laufs.wurzel / "Sprachnotizen");
  auto anfrage = [&](std::string_view, std::string_view, const quorvel::handy::briefkasten::netz::Optionen&) {
    return quorvel::handy::briefkasten::netz::Antwort{200, {}, l.liste};
  };
  notizen_cloud::CloudApi api("http://relay", "pc", "k", anfrage);
  abgleich.notizen(api, "pc", l.ordner);  // the first pass takes every note into the base
  for (auto _ : state) benchmark::DoNotOptimize(abgleich.notizen(api, "pc", l.ordner));
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_SyncDurchgang2000)->Unit(benchmark::kMillisecond);

// The baseline: reading the same files and parsing the same list.
void BM_NurLesenUndListe(benchmark::State& state) {
  Lage& l = lage();
  for (auto _ : state) {
    std::size_t summe = 0;
    for (const auto& e : fs::directory_iterator(l.ordner)) {
      std::string roh;
      (void)quorvel::file_ops::read(e.path(), roh);
      summe += roh.size();
    }
    benchmark::DoNotOptimize(Json::parse(l.liste).size() + summe);
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_NurLesenUndListe)->Unit(benchmark::kMillisecond);

}  // namespace
