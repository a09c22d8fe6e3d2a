// The start's checks of the PC: tuning values measured elsewhere fall back
// to their defaults, an old rule's thread count becomes automatic, and the
// first-run set-up is due again for its reasons.
#include <gtest/gtest.h>

#include "app/start/start_pruefungen.h"
#include "app_test_support.h"
#include "core/config_defaults.h"
#include "core/sha256.h"
#include "models/optimizer.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

class EnginesRechner : public testing::StartTest {
 protected:
  std::string log() const { return testing::datei_lesen(config::appdata_dir() / "quorvel.log"); }
  Rechnerpruefung wege(std::string key, bool modell = false, bool parakeet = false) {
    return {.hw_key = [key] { return key; },
            .modelldatei_da = [modell](const config::Quelle&) { return modell; },
            .parakeet_paket_da = [parakeet](const config::Quelle&) { return parakeet; }};
  }
  // Every tuning key set to a value of another PC.
  static void getunt(config::Config& cfg) {
    const Json werte{{"backend", "parakeet"},   {"cpu_threads", 7},       {"live_preview", false},
                     {"model_size", "small"},   {"compute_type", "float16"}, {"tier", "hoch"},
                     {"engine_variant", "cuda"}, {"measured_rtf", 0.3},    {"accuracy_reduced", true},
                     {"beam_size", 2},          {"t_fenster_s", 1.2},     {"t_laden_s", 3.0},
                     {"perf_klasse", "A"},      {"bench_status", "ok"},   {"gpu_fallback_grund", "engine_start"}};
    for (const auto& [k, v] : werte.items()) cfg.set(k, v);
  }
};

TEST_F(EnginesRechner, TheHardwareKeyHashesWhatTheMachineTells) {
  const optimizer::Rechner r{"x86_64", "Ein Prozessor", 8, 4, 34359738368ull + 5};
  EXPECT_EQ(optimizer::hw_key(r), sha256::hex("x86_64|Ein Prozessor|8|32").substr(0, 16));
  EXPECT_EQ(optimizer::hw_key({"x86_64", "", 8, 4, 0}), sha256::hex("x86_64|8|0").substr(0, 16));
  EXPECT_EQ(optimizer::hw_key().size(), 16u);
  EXPECT_EQ(optimizer::hw_key(), optimizer::hw_key());
}

TEST_F(EnginesRechner, TheOldThreadRule) {
  struct Fall {
    int physisch, logisch, erwartet;
  };
  for (const Fall& f : {Fall{4, 8, 3}, Fall{2, 2, 2}, Fall{0, 8, 3}, Fall{0, 0, 3}, Fall{0, 2, 1}, Fall{12, 24, 8}}) {
    EXPECT_EQ(optimizer::thread_count_bis_1061({"", "", f.logisch, f.physisch, 0}), f.erwartet)
        << f.physisch << "/" << f.logisch;
  }
}

TEST_F(EnginesRechner, AFirstFingerprintIsOnlyRecorded) {
  config::Config cfg;
  getunt(cfg);
  EXPECT_FALSE(_check_hw_change(cfg, wege("aaaa")));
  EXPECT_EQ(cfg.get("hw_fingerprint", ""), "aaaa");
  EXPECT_EQ(cfg.get("engine_variant", ""), "cuda");
  EXPECT_EQ(config::Config::load()->get("hw_fingerprint", ""), "aaaa") << "saved";
  // The same PC again writes nothing.
  cfg.set("tier", "anders");
  EXPECT_FALSE(_check_hw_change(cfg, wege("aaaa")));
  EXPECT_EQ(config::Config::load()->get("tier", ""), "hoch");
  // A key that cannot be computed changes nothing.
  EXPECT_FALSE(_check_hw_change(cfg, {.hw_key = []() -> std::string { throw std::runtime_error("x"); },
                                      .modelldatei_da = {}, .parakeet_paket_da = {}}));
  EXPECT_FALSE(_check_hw_change(cfg, wege("")));
  EXPECT_EQ(cfg.get("hw_fingerprint", ""), "aaaa");
}

TEST_F(EnginesRechner, AnotherPcResetsTheTuningButKeepsWhatIsOnThisDisk) {
  for (bool behalten : {false, true}) {
    SCOPED_TRACE(behalten);
    std::filesystem::remove(config::appdata_dir() / "quorvel.log");
    config::Config cfg;
    getunt(cfg);
    cfg.set("hw_fingerprint", "alt");
    EXPECT_TRUE(_check_hw_change(cfg, wege("neu", behalten, behalten)));
    const Json& d = config::DEFAULTS();
    EXPECT_EQ(cfg.get("backend", ""), behalten ? Json("parakeet") : d["backend"]);
    EXPECT_EQ(cfg.get("model_size", ""), behalten ? Json("small") : d["model_size"]);
    EXPECT_TRUE(cfg.get("cpu_threads", 1).is_null());
    EXPECT_EQ(cfg.get("engine_variant", "x"), "");
    EXPECT_EQ(cfg.get("accuracy_reduced", true), false);
    for (const char* key : {"live_preview", "compute_type", "tier", "measured_rtf", "beam_size", "t_fenster_s",
                            "t_laden_s", "perf_klasse", "bench_status", "gpu_fallback_grund"}) {
      EXPECT_EQ(cfg.get(key, nullptr), d.contains(key) ? d[key] : Json("")) << key;
    }
    EXPECT_EQ(cfg.get("hw_fingerprint", ""), "neu");
    EXPECT_EQ(testing::vorkommen(log(), "perf: Rechnerwechsel - gemessene Werte verworfen"), 1u) << log();
    EXPECT_FALSE(_check_hw_change(cfg, wege("neu"))) << "one move is one change";
  }
}

TEST_F(EnginesRechner, AnOldRulesThreadCountBecomesAutomaticOnce) {
  struct Fall {
    Json gespeichert;
    int jetzt;
    bool automatisch;
  };
  for (const Fall& f : {Fall{3, 4, true}, Fall{3, 3, false}, Fall{5, 4, false}, Fall{nullptr, 4, false}}) {
    SCOPED_TRACE(f.gespeichert.dump());
    config::Config cfg;
    cfg.set("cpu_threads", f.gespeichert);
    _kerne_neu_berechnen(cfg, [&] { return f.jetzt; }, [] { return 3; });
    EXPECT_EQ(cfg.get("cpu_threads", 0).is_null(), f.automatisch || f.gespeichert.is_null());
    EXPECT_EQ(cfg.get("kerne_automatisch_2026_10", false), true);
    // Once marked, the stored count is not looked at again.
    cfg.set("cpu_threads", 3);
    _kerne_neu_berechnen(cfg, [] { return 4; }, [] { return 3; });
    EXPECT_EQ(cfg.get("cpu_threads", 0), 3);
  }
}

TEST_F(EnginesRechner, TheFirstStartCheckRecordsItsReasonUntilTheSetUpClearsIt) {
  config::Config cfg;
  const auto keine = []() -> Json { throw std::runtime_error("kein Audio"); };
  EXPECT_EQ(_pruefe_erststart(cfg, false, keine), "");
  EXPECT_EQ(cfg.get("setup_grund", ""), "");
  EXPECT_EQ(_pruefe_erststart(cfg, true, keine), "hardware");
  EXPECT_EQ(cfg.get("setup_grund", ""), "hardware");
  EXPECT_EQ(_pruefe_erststart(cfg, false, keine), "");
  EXPECT_EQ(config::Config::load()->get("setup_grund", ""), "hardware") << "a cancelled set-up is offered again";
}

}  // namespace
}  // namespace quorvel::start
