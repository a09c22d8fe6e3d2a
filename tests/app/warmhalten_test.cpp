#include "app/engines/warmhalten.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "config_folder.h"
#include "core/config.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

class Warmhalte : public testing::ConfigFolderTest {
 protected:
  // An inventory that is ready from the wait `ab` on, with one adapter of
  // `gb` (none: no adapter); every question is counted.
  app_engines::BestandsQuelle inventar(std::optional<double> gb, double ab = 0.0) {
    return [this, gb, ab](double warte) -> std::optional<app_engines::GpuBestand> {
      ++fragen;
      if (warte < ab) return std::nullopt;
      app_engines::GpuBestand b;
      if (gb) b.bester = app_engines::GpuAdapter{*gb};
      return b;
    };
  }
  int fragen = 0;
};

TEST_F(Warmhalte, DecidedOnceFromVariantAndDedicatedMemory) {
  struct Fall {
    Json daten;
    std::optional<double> gb;
    bool warm;
  };
  const Fall faelle[] = {
      {{{"backend", "whispercpp"}, {"engine_variant", "vulkan"}}, 6.0, true},
      {{{"backend", "whispercpp"}, {"engine_variant", "cuda"}}, 24.0, true},
      {{{"backend", "whispercpp"}, {"engine_variant", "vulkan"}}, 5.99, false},
      {{{"backend", "whispercpp"}, {"engine_variant", "cpu"}}, 24.0, false},
      {{{"backend", "parakeet"}, {"engine_variant", "cuda"}}, 24.0, false},
      {{{"backend", "faster-whisper"}, {"engine_variant", "cuda"}}, 24.0, false},
      {{{"backend", "whispercpp"}, {"engine_variant", "vulkan"}}, std::nullopt, false},
  };
  for (const auto& f : faelle) {
    config::Config cfg(f.daten);
    EXPECT_EQ(warmhalten_entscheiden(cfg, inventar(f.gb)), f.warm) << f.daten.dump();
    EXPECT_EQ(cfg.get("modell_warmhalten"), f.warm) << "stored";
  }
  config::Config entschieden(Json{{"modell_warmhalten", true}, {"engine_variant", "cpu"}});
  fragen = 0;
  EXPECT_TRUE(warmhalten_entscheiden(entschieden, inventar(0.0)));
  EXPECT_EQ(fragen, 0) << "a stored decision is not asked again";
}

TEST_F(Warmhalte, TheOldIdleTimeRisesOnceWithTheFirstDecision) {
  const std::pair<Json, Json> faelle[] = {{5, 10}, {7, 7}, {"", ""}};
  for (const auto& [vorher, nachher] : faelle) {
    config::Config cfg(Json{{"idle_unload_min", vorher}});
    (void)warmhalten_entscheiden(cfg, inventar(8.0));
    EXPECT_EQ(cfg.get("idle_unload_min"), nachher) << vorher.dump();
  }
  config::Config spaet(Json{{"idle_unload_min", 5}});
  EXPECT_FALSE(warmhalten_entscheiden(spaet, inventar(8.0, 99.0)));
  EXPECT_EQ(spaet.get("modell_warmhalten"), nullptr) << "a late inventory leaves it undecided";
  EXPECT_EQ(spaet.get("idle_unload_min"), 5);
}

TEST_F(Warmhalte, TheStartNeverWaitsAndTheThreadDecidesLater) {
  config::Config cfg(Json{{"backend", "whispercpp"}, {"engine_variant", "cuda"}});
  {
    app_engines::Warmhalten w(inventar(12.0, 3.0));
    w.starten(cfg);
    w.beenden();
  }
  EXPECT_EQ(fragen, 2) << "once without waiting, once on the thread";
  EXPECT_EQ(cfg.get("modell_warmhalten"), true);

  fragen = 0;
  app_engines::Warmhalten noch_einmal(inventar(12.0));
  noch_einmal.starten(cfg);
  noch_einmal.beenden();
  EXPECT_EQ(fragen, 0) << "a stored decision starts no thread";
}

TEST_F(Warmhalte, AFailedSaveKeepsTheDecisionInMemory) {
  testing::platte_voll();
  config::Config cfg(Json{{"backend", "whispercpp"}, {"engine_variant", "vulkan"}});
  EXPECT_TRUE(warmhalten_entscheiden(cfg, inventar(8.0)));
  EXPECT_EQ(cfg.get("modell_warmhalten"), true);
  app_engines::BestandsQuelle kaputt = [](double) -> std::optional<app_engines::GpuBestand> { throw std::runtime_error("DXGI"); };
  config::Config ohne(Json::object());
  EXPECT_FALSE(warmhalten_entscheiden(ohne, kaputt));
}

}  // namespace
}  // namespace quorvel::start
