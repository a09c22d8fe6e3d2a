// The engine side of the first-run set-up: whether it is pending, and the
// quiet return from large-v3 of a user who has not dictated yet.
#include <gtest/gtest.h>

#include "engines_fixture.h"
#include "models/asr_policy.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;



class EnginesEinrichtung : public testing_ctl::EnginesFixture {
 protected:
  std::unique_ptr<config::Config> large_v3(const Json& mehr) {
    Json werte{{"asr_profile", "full_v3"}, {"backend", "whispercpp"}, {"language", "de"}};
    werte.update(mehr);
    auto cfg = std::make_unique<config::Config>();
    for (const auto& [k, v] : werte.items()) cfg->set(k, v);
    return cfg;
  }
};

TEST_F(EnginesEinrichtung, TheSetUpIsPendingOnlyWhileOnboardedIsFalse) {
  for (const Json& wert : {Json(), Json(true), Json(false)}) {
    SCOPED_TRACE(wert.dump());
    auto cfg = std::make_unique<config::Config>();
    if (!wert.is_null()) cfg->set("onboarded", wert);
    starten(std::move(cfg));
    EXPECT_EQ(c->_einrichtung_offen(), wert == Json(false));
    fertig();
    c.reset();
  }
}

TEST_F(EnginesEinrichtung, AUserStillSettingUpReturnsQuietlyFromLargeV3) {
  starten(large_v3({{"onboarded", false}}));
  fertig();
  auto& cfg = c->config();
  EXPECT_EQ(cfg.get("asr_rueckkehr", ""), asr_policy::RUECKKEHR_ID);
  EXPECT_EQ(cfg.get("asr_profile", ""), asr_policy::LEGACY);
  EXPECT_EQ(gebaut.load(), 2);
  EXPECT_EQ(::quorvel::testing::vorkommen(log(), "Rückkehr auf bisheriges Pelko während der Einrichtung"), 1u);
  EXPECT_TRUE(c->engine()->loaded()) << "the following preload loads the new engine";
  EXPECT_TRUE(fehler.empty());
  EXPECT_FALSE(c->_rueckkehr_in_der_einrichtung()) << "the marker allows it once";
}

TEST_F(EnginesEinrichtung, NoReturnOnceTheSetUpIsDoneOrTheMarkerIsSet) {
  for (const Json& mehr : {Json{{"onboarded", true}}, Json{{"onboarded", false}, {"asr_rueckkehr", asr_policy::RUECKKEHR_ID}}}) {
    SCOPED_TRACE(mehr.dump());
    gebaut = 0;
    starten(large_v3(mehr));
    fertig();
    EXPECT_EQ(c->config().get("asr_profile", ""), "full_v3");
    EXPECT_EQ(gebaut.load(), 1);
    c.reset();
  }
}

}  // namespace
}  // namespace quorvel::start
