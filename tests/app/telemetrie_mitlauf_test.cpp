// Live pre-recognition after an engine exchange: a live run belongs to the
// engine generation it was set up under, and its pieces never meet a newer
// engine's text.
#include <gtest/gtest.h>

#include "app/controller/controller.h"
#include "app/diktat/mitlauf.h"
#include "strom_fixture.h"

namespace quorvel::start::testing_strom {
namespace {

class TelemetrieMitlauf : public StromFixture {};

TEST_F(TelemetrieMitlauf, ALiveRunOfAnOlderEngineGenerationStopsAtTheNextBeat) {
  auto c = mit("fliessend", {{"t_fenster_s", 1.0}, {"live_preview", false}});
  // A settings change that names another engine raises the generation.
  c->config().set("whispercpp_exe", "anderer-server");
  c->_apply_settings(c->config().kopie());
  ASSERT_EQ(c->engine_gen(), 1);
  auto besetzt = c->infer_lock().vorrang();
  auto rec = mikro(*c, saetze(4));
  const auto lauf = c->_mitlauf_ruesten();
  ASSERT_NE(lauf, nullptr);
  EXPECT_EQ(lauf->engine_gen, 1) << "set up under the engine in force";

  for (const bool aelter : {false, true}) {
    SCOPED_TRACE(aelter ? "older generation" : "same generation");
    auto dieser = aelter ? std::make_shared<diktat::Mitlauf>(streaming::ChunkPlanner(SR), std::nullopt, SR, 0) : lauf;
    c->set_mitlauf(dieser);
    aufnahme_s = aufnahme_s.load() + 10.0;
    c->_mitlauf_tick();
    EXPECT_TRUE(::quorvel::testing::warte_bis([&] { return !c->mitlauf_running(); }));
    EXPECT_EQ(dieser->aus(), aelter);
    EXPECT_EQ(dieser->werte().grund, aelter ? "engine_getauscht" : "");
    EXPECT_TRUE(dieser->stuecke().empty());
  }
  c->set_recorder(nullptr);
}

}  // namespace
}  // namespace quorvel::start::testing_strom
