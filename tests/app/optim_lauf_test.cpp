// What the main program hands the optimise-now run: its engine factory, the
// benchmark loader, the model check of the settings measured, and the
// running controller's engine and dictionary only when the caller allows it.
#include <gtest/gtest.h>

#include "app/engines/benchmark_lauf.h"
#include "optim_fixture.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;


class OptimLauf : public testing_ctl::OptimFixture {
 protected:
  void SetUp() override {
    OptimFixture::SetUp();
    b.woerterbuch_laden = [] { return dictionary::Record{{"words", {"Quorvel"}}}; };
  }
};

TEST_F(OptimLauf, OnlyAnAllowedControllerLendsItsEngineAndDictionary) {
  auto c = bauen(messbar());
  config::Config& cfg = c->config();
  const Json base = cfg.kopie();

  const auto ohne = app_engines::_optimier_optionen(cfg, {}, nullptr);
  EXPECT_EQ(ohne.vorhandene_engine(base), nullptr);
  EXPECT_FALSE(ohne.dictionary_data);

  const auto mit = app_engines::_optimier_optionen(cfg, {}, c.get());
  EXPECT_EQ(mit.vorhandene_engine(base), c->engine());
  Json anders = base;
  anders["cpu_threads"] = 7;
  EXPECT_EQ(mit.vorhandene_engine(anders), nullptr) << "one differing element builds an own engine";
  ASSERT_TRUE(mit.dictionary_data);
  EXPECT_EQ(*mit.dictionary_data, c->dict_data());

  // The model check asks about the settings of this call with the patch over them.
  EXPECT_TRUE(mit.modell_da(Json::object()));
  EXPECT_FALSE(mit.modell_da(Json{{"model", (work() / "fehlt.bin").string()}}));
  EXPECT_EQ(mit.load_wav(optimizer::bench_wav_path()).size(), 16000u);
}

TEST_F(OptimLauf, TheRunMeasuresTheRunningEngineOnlyWhenTheCallerAllowsIt) {
  auto c = bauen(messbar());
  const int vorher = gebaute();
  std::vector<std::string> phasen;
  const Json eigen = app_engines::run_optimize(
      c->config(), [&](const std::string& phase, int) { phasen.push_back(phase); }, false,
      b.verwaltung.build_engine);
  EXPECT_EQ(gebaute(), vorher + 1);
  EXPECT_EQ(phasen, (std::vector<std::string>{"profile", "recommend", "load", "measure", "done"}));
  EXPECT_EQ(eigen["bench_status"], "unplausibel");

  const Json geliehen = app_engines::run_optimize(c->config(), {}, true, b.verwaltung.build_engine);
  EXPECT_EQ(gebaute(), vorher + 1) << "the idle running engine of exactly this set-up";
  EXPECT_EQ(geliehen["bench_status"], "unplausibel");
  EXPECT_EQ(c->config().get("measured_rtf"), 0.0);
}

}  // namespace
}  // namespace quorvel::start
