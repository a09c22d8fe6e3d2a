#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "daten_ordner.h"
#include "im_kind_messen.h"
#include "core/file_ops.h"
#include "notes/cloud/abgleich.h"
#include "notes/cloud/cloud_api.h"
#include "notes/cloud/ordner.h"
#include "notes/sprachnotizen/ablage_format.h"
#include "phone/handy/relay.h"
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
void nur_lesen_und_liste(benchmark::State& state, const fs::path& ordner, const std::string& liste) {
  for (auto _ : state) {
    std::size_t summe = 0;
    for (const auto& e : fs::directory_iterator(ordner)) {
      std::string roh;
      (void)quorvel::file_ops::read(e.path(), roh);
      summe += roh.size();
    }
    benchmark::DoNotOptimize(Json::parse(liste).size() + summe);
  }
}

void BM_NurLesenUndListe(benchmark::State& state) {
  Lage& l = lage();
  nur_lesen_und_liste(state, l.ordner, l.liste);
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_NurLesenUndListe)->Unit(benchmark::kMillisecond);

// The same steady pass with the largest list answer the PC takes: 2,000
// notes of 20,000 characters each, most of them two bytes in UTF-8, so the
// list comes close to its 64 MiB cap.
struct GrosseLage {
  fs::path ordner = ordner_des_laufs.wurzel / "Gross";
  fs::path daten = ordner_des_laufs.wurzel / "Gross-Sprachnotizen";
  std::string liste;
  GrosseLage() {
    fs::create_directories(ordner);
    std::string text;
    for (int i = 0; i < 12800; ++i) text += "\xc3\xa4";
    text += std::string(7200, 'x');
    Json saetze = Json::array();
    for (int i = 0; i < 2000; ++i) {
      char id[37];
      std::snprintf(id, sizeof id, "%08x-0000-4000-8000-000000000000", i);
      const std::string titel = "Notiz " + std::to_string(i);
      typen::Notiz n = ablage::neu(titel, typen::Prioritaet::ZWEI, typen::Quelle::GETIPPT, text);
      std::ofstream(ordner / (titel + ".md"), std::ios::binary)
          << ablage::inhalt_bauen(n, {std::string("cloud_id: ") + id});
      saetze.push_back(Json{{"id", id}, {"titel", titel}, {"text", n.text}, {"prio", 2}, {"erledigt", false},
                            {"rev", i + 1}, {"geloescht", false}});
    }
    liste = Json{{"notizen", saetze}, {"rev", 2000}}.dump();
    if (liste.size() > notizen_cloud::LISTE_MAX) std::abort();
    // The first pass takes every note into the base; the measured ones are steady.
    notizen_cloud::Abgleich abgleich(daten);
    notizen_cloud::CloudApi api("http://relay", "pc", "k", anfrage());
    abgleich.notizen(api, "pc", ordner);
  }
  quorvel::handy::relay::AnfrageFn anfrage() const {
    return [this](std::string_view, std::string_view, const quorvel::handy::briefkasten::netz::Optionen&) {
      return quorvel::handy::briefkasten::netz::Antwort{200, {}, liste};
    };
  }
};

GrosseLage& grosse_lage() {
  static GrosseLage l;
  return l;
}

void BM_SyncDurchgang2000Liste64MiB(benchmark::State& state) {
  GrosseLage& l = grosse_lage();
  notizen_cloud::Abgleich abgleich(l.daten);
  notizen_cloud::CloudApi api("http://relay", "pc", "k", l.anfrage());
  for (auto _ : state) benchmark::DoNotOptimize(abgleich.notizen(api, "pc", l.ordner));
  state.SetItemsProcessed(state.iterations() * 2000);
  state.counters["liste_mib"] = static_cast<double>(l.liste.size()) / (1 << 20);
}
BENCHMARK(BM_SyncDurchgang2000Liste64MiB)->Unit(benchmark::kMillisecond);

void BM_NurLesenUndListe64MiB(benchmark::State& state) {
  GrosseLage& l = grosse_lage();
  nur_lesen_und_liste(state, l.ordner, l.liste);
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_NurLesenUndListe64MiB)->Unit(benchmark::kMillisecond);

// Peak memory, each in a child of its own: one steady pass, the baseline
// (a copy of the answer parsed and the files read), and a child that does
// nothing, which starts with what this process holds (the list among it).
void BM_SyncSpitze64MiB(benchmark::State& state) {
  GrosseLage& l = grosse_lage();
  double durchgang = 0, basis = 0, leer = 0;
  for (auto _ : state) {
    durchgang = quorvel::bench::spitze_mib([&] {
      notizen_cloud::Abgleich abgleich(l.daten);
      notizen_cloud::CloudApi api("http://relay", "pc", "k", l.anfrage());
      benchmark::DoNotOptimize(abgleich.notizen(api, "pc", l.ordner));
    });
    basis = quorvel::bench::spitze_mib([&] {
      const std::string kopie = l.liste;
      std::size_t summe = 0;
      for (const auto& e : fs::directory_iterator(l.ordner)) {
        std::string roh;
        (void)quorvel::file_ops::read(e.path(), roh);
        summe += roh.size();
      }
      benchmark::DoNotOptimize(Json::parse(kopie).size() + summe);
    });
    leer = quorvel::bench::spitze_mib([] {});
  }
  state.counters["durchgang_mib"] = durchgang;
  state.counters["basis_mib"] = basis;
  state.counters["leer_mib"] = leer;
}
BENCHMARK(BM_SyncSpitze64MiB)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
