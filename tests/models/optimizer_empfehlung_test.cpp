#include "models/optimizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <tuple>

#include "core/sha256.h"
#include "models/hardware.h"
#include "platform/memory_status.h"

namespace quorvel::optimizer {
namespace {

using Json = nlohmann::ordered_json;

MachineProfile profil(const char* vendor, const char* engine, double vram, double ram, int phys, int log,
                      bool sicher) {
  return MachineProfile{.gpu_vendor = vendor, .gpu_engine = engine, .vram_gb = vram, .ram_gb = ram,
                        .phys_cores = phys, .logical_cores = log, .gpu_sicher = sicher};
}

TEST(OptimizerEmpfehlung, TheMachineTableChoosesTierEngineThreadsAndAdvice) {
  struct Fall {
    MachineProfile p;
    const char* tier;
    const char* backend;
    int threads;
    bool preview;
    Json rat;  // the advisory keys in their order
  };
  const char* cpu = "faster-whisper";
  const std::vector<Fall> faelle = {
      {profil("nvidia", "cuda", 6.0, 16, 8, 16, true), "T1", "whispercpp", 8, true,
       {{"gpu_sicher", true}, {"modell_empfehlung", "pelko"}, {"gpu_weg", true}}},
      {profil("amd", "vulkan", 8.0, 16, 6, 12, true), "T3", "whispercpp", 6, true,
       {{"gpu_sicher", true}, {"modell_empfehlung", "pelko"}, {"gpu_weg", true}}},
      {profil("nvidia", "cuda", 5.9, 16, 8, 16, true), "T4", cpu, 8, true,
       {{"gpu_sicher", true}, {"gpu_empfehlung_unsicher", false}, {"modell_empfehlung", "pelko"}, {"gpu_weg", true}}},
      // The memory query failed: the card may be big enough, nobody knows.
      {profil("amd", "vulkan", -1.0, 16, 4, 4, true), "T4", cpu, 3, true,
       {{"gpu_sicher", false}, {"gpu_empfehlung_unsicher", true}, {"modell_empfehlung", "pelko"}, {"gpu_weg", true}}},
      {profil("none", "cpu", 0.0, 3.9, 4, 8, true), "T6", cpu, 2, false,
       {{"modell_empfehlung", "brimo"}, {"gpu_sicher", true}, {"gpu_empfehlung_unsicher", false}, {"gpu_weg", false}}},
      {profil("none", "cpu", 0.0, 8.0, 1, 1, true), "T6", cpu, 1, false,
       {{"modell_empfehlung", "brimo"}, {"gpu_sicher", true}, {"gpu_empfehlung_unsicher", false}, {"gpu_weg", false}}},
      {profil("none", "cpu", 0.0, 4.0, 2, 2, true), "T4", cpu, 2, true,
       {{"modell_empfehlung", "pelko"}, {"gpu_sicher", true}, {"gpu_empfehlung_unsicher", false}, {"gpu_weg", false}}},
      // An Intel chip without a usable path and without a memory figure: unsure.
      {profil("intel", "cpu", 0.0, 16, 4, 8, true), "T4", cpu, 4, true,
       {{"modell_empfehlung", "pelko"}, {"gpu_sicher", false}, {"gpu_empfehlung_unsicher", true}, {"gpu_weg", false}}},
      {profil("none", "cpu", -1.0, 16, 4, 8, false), "T4", cpu, 4, true,
       {{"modell_empfehlung", "pelko"}, {"gpu_sicher", false}, {"gpu_empfehlung_unsicher", true}, {"gpu_weg", false}}},
  };
  set_leistungskerne_for_tests([] { return 0; });
  for (const auto& f : faelle) {
    SCOPED_TRACE(std::string(f.p.gpu_vendor) + "/" + f.p.gpu_engine + " vram " + std::to_string(f.p.vram_gb) +
                 " ram " + std::to_string(f.p.ram_gb));
    Json erwartet = _patch(f.tier, f.backend, "large-v3", f.threads, f.preview);
    for (const auto& [k, v] : f.rat.items()) erwartet[k] = v;
    // The text form shows the key order too.
    EXPECT_EQ(recommend(f.p).dump(), erwartet.dump());
  }
  set_leistungskerne_for_tests({});
}

TEST(OptimizerEmpfehlung, ThreadCountFollowsCoresHyperThreadingAndPerformanceCores) {
  struct Fall {
    int phys, log, p;
    int erwartet;
  };
  // The hybrid check reads this PC only, so the profiles claim this PC's
  // physical count where a performance-core answer is to apply.
  for (const auto& f : {Fall{4, 8, 0, 4}, Fall{4, 4, 0, 3}, Fall{3, 3, 0, 3}, Fall{2, 2, 0, 2}, Fall{1, 1, 0, 1},
                        Fall{32, 64, 0, 16}, Fall{0, 0, 0, 4}, Fall{0, 12, 0, 6}}) {
    MachineProfile m = profil("none", "cpu", 0, 8, f.phys, f.log, true);
    set_leistungskerne_for_tests([] { return 0; });
    EXPECT_EQ(thread_count(&m), f.erwartet) << f.phys << "/" << f.log;
  }
  set_leistungskerne_for_tests({});
  const int hier = _kerne().first;
  if (hier >= 2) {
    set_leistungskerne_for_tests([hier] { return hier - 1; });
    MachineProfile eigen = profil("none", "cpu", 0, 8, hier, hier, true);
    EXPECT_EQ(thread_count(&eigen), hier - 1) << "performance cores only";
    MachineProfile fremd = profil("none", "cpu", 0, 8, hier + 4, hier + 4, true);
    EXPECT_EQ(thread_count(&fremd), std::min(hier + 3, THREADS_MAX)) << "another PC's profile is never reduced";
    set_leistungskerne_for_tests([hier] { return hier; });
    EXPECT_EQ(_kerne(&eigen), std::make_pair(hier, hier)) << "p not below physical changes nothing";
  }
  set_leistungskerne_for_tests({});
}

TEST(OptimizerEmpfehlung, TheProfileKeepsWhatTheDetectionKnowsAndFallsBackTogether) {
  hardware::set_detect_gpu([] {
    return hardware::GpuInfo{.vendor = "amd", .name = "Karte", .vram_gb = -1.0, .engine = "vulkan", .reason = {},
                             .sicher = true};
  });
  MachineProfile p = profile_machine();
  EXPECT_EQ(p.gpu_vendor, "amd");
  EXPECT_EQ(p.gpu_engine, "vulkan");
  EXPECT_EQ(p.vram_gb, -1.0) << "an unknown figure stays unknown";
  EXPECT_TRUE(p.gpu_sicher);

  // The real detection on this machine: no inventory way answers, so nothing
  // is known, which is not "no card".
  hardware::set_detect_gpu({});
  p = profile_machine();
  EXPECT_EQ(p.gpu_engine, "cpu");
  EXPECT_EQ(p.vram_gb, 0.0);
  EXPECT_FALSE(p.gpu_sicher);

  platform::set_memory_table("/nonexistent/meminfo");
  p = profile_machine();
  platform::set_memory_table({});
  EXPECT_EQ(std::make_tuple(p.ram_gb, p.phys_cores, p.logical_cores), std::make_tuple(8.0, 4, 8));
}

TEST(OptimizerEmpfehlung, RefineAddsTheMeasurementAndNeverSwapsTheModel) {
  Json patch = _patch("T4", "faster-whisper", "large-v3", 4, true, false, 3);
  patch["t_fenster_s"] = 9.9;
  patch["perf_klasse"] = "D";

  BenchResult fehler;
  const Json ohne = refine(patch, fehler);
  EXPECT_EQ(ohne["bench_status"], "fehler");
  EXPECT_FALSE(ohne.contains("t_fenster_s"));
  EXPECT_FALSE(ohne.contains("perf_klasse"));
  EXPECT_EQ(ohne["live_preview"], true);
  EXPECT_EQ(ohne["beam_size"], 3);
  EXPECT_EQ(patch["perf_klasse"], "D") << "the input stays unchanged";

  struct Fall {
    double t;
    double t_laden;
    const char* klasse;
    bool preview;
    bool angebot;
  };
  for (const auto& f : {Fall{1.0, 0.0, "A", true, false}, Fall{4.0, 2.345, "C", true, false},
                        Fall{4.5, 0.0, "C", false, false}, Fall{7.0, 0.0, "D", false, true},
                        Fall{12.5, 0.0, "E", false, true}}) {
    BenchResult b;
    b.t_fenster = f.t;
    b.status = "unruhig";
    b.t_laden = f.t_laden;
    const Json neu = refine(patch, b);
    EXPECT_EQ(neu["perf_klasse"], f.klasse) << f.t;
    EXPECT_EQ(neu["t_fenster_s"], f.t);
    EXPECT_EQ(neu["live_preview"], f.preview) << f.t;
    EXPECT_EQ(neu.contains("angebot_kleiner"), f.angebot) << f.t;
    EXPECT_EQ(neu.contains("t_laden_s"), f.t_laden != 0.0);
    EXPECT_EQ(neu["model_size"], "large-v3");
    EXPECT_EQ(neu["bench_status"], "unruhig");
  }
  BenchResult b;
  b.t_fenster = 2.0;
  b.status = "ok";
  b.t_laden = 2.345;
  EXPECT_EQ(refine(patch, b)["t_laden_s"], 2.35);
  patch["beam_size"] = 0;
  EXPECT_EQ(refine(patch, b)["beam_size"], 5);
  patch.erase("beam_size");
  EXPECT_EQ(refine(patch, b)["beam_size"], 5);
}

TEST(OptimizerEmpfehlung, PlausibleRangesPerModel) {
  EXPECT_EQ(grenzen_fuer(" small "), std::make_pair(0.3, 60.0));
  EXPECT_EQ(grenzen_fuer("Small"), std::make_pair(0.1, 120.0));
  EXPECT_EQ(grenzen_fuer(""), std::make_pair(0.1, 120.0));
  EXPECT_TRUE(plausibel(0.8, "large-v3"));
  EXPECT_TRUE(plausibel(120.0, "large-v3"));
  EXPECT_FALSE(plausibel(0.79, "large-v3"));
  EXPECT_FALSE(plausibel(120.01, "medium"));
  EXPECT_TRUE(plausibel(0.05, "tiny"));
  EXPECT_FALSE(plausibel(0.05, "base"));
  EXPECT_FALSE(plausibel(0.0, "tiny"));
  EXPECT_FALSE(plausibel(NAN, "tiny"));
  BenchResult leer;
  EXPECT_EQ(leer.status, "fehler");
  EXPECT_FALSE(leer.ok());
  leer.status = "partial";
  EXPECT_TRUE(leer.ok());
  EXPECT_FALSE(leer.anzeigbar());
}

TEST(OptimizerEmpfehlung, TheOfferingFollowsHardwareAndTheLanguageRulesOut) {
  struct Fall {
    Json patch;
    const char* sprache;
    ModellWahl erwartet;
  };
  const Json ohne_gpu = {{"modell_empfehlung", "pelko"}, {"gpu_weg", false}, {"perf_klasse", "A"}};
  for (const auto& f : {
           Fall{Json(), "de", {"pelko", "", true, false}},
           Fall{Json::object(), "de", {"pelko", "", true, false}},
           Fall{ohne_gpu, "de", {"brimo", "ohne_gpu", true, false}},
           Fall{ohne_gpu, "auto", {"pelko", "", false, true}},
           Fall{ohne_gpu, "", {"pelko", "", false, true}},
           Fall{ohne_gpu, " Auto-x ", {"pelko", "", false, true}},
           Fall{{{"perf_klasse", "E"}}, "en-US", {"brimo", "langsam", true, false}},
           Fall{{{"perf_klasse", "C"}, {"gpu_weg", true}}, "de", {"pelko", "", true, false}},
           Fall{{{"modell_empfehlung", "brimo"}, {"gpu_weg", true}}, "de", {"brimo", "", true, false}},
           Fall{{{"modell_empfehlung", "etwas"}, {"gpu_weg", "false"}}, "de", {"pelko", "", true, false}},
       }) {
    EXPECT_EQ(modell_wahl(f.patch, f.sprache), f.erwartet) << f.patch.dump() << " " << f.sprache;
  }
}

TEST(OptimizerEmpfehlung, TheCpuLadderStepsDownToTinyAndUpToLargeV3) {
  struct Fall {
    const char* name;
    const char* kleiner;
    std::optional<std::string> groesser;
  };
  for (const auto& f : {Fall{"large-v3", "small", std::nullopt}, Fall{"large-v3-turbo", "small", std::nullopt},
                        Fall{"medium", "small", "large-v3"}, Fall{"small", "base", "large-v3"},
                        Fall{" small ", "base", "large-v3"}, Fall{"base", "tiny", "small"},
                        Fall{"tiny", "tiny", "base"}, Fall{"", "small", std::nullopt},
                        Fall{"Small", "tiny", std::nullopt}, Fall{"xl", "tiny", std::nullopt}}) {
    EXPECT_EQ(kleiner(f.name), f.kleiner) << f.name;
    EXPECT_EQ(groesser(f.name), f.groesser) << f.name;
  }
}

TEST(OptimizerEmpfehlung, AMachineKeyWithoutCountAndMemoryHoldsOnlyWhatWasRead) {
  Rechner r{"x86_64", "Ein Prozessor", 0, 4, 0};
  r.bibliothek = false;
  EXPECT_EQ(hw_key(r), sha256::hex("x86_64|Ein Prozessor").substr(0, 16));
  EXPECT_EQ(hw_key(Rechner{"", "", 0, 0, 0, false}), sha256::hex("").substr(0, 16));
  EXPECT_EQ(hw_key(Rechner{"", "", 16, 8, 31ULL << 30}), sha256::hex("16|31").substr(0, 16));
}

}  // namespace
}  // namespace quorvel::optimizer
