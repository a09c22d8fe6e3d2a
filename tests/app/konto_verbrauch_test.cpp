// Every ended dictation is booked once with the usage accounting.
#include <gtest/gtest.h>

#include "lauf_fixture.h"
#include "watch/verbrauch.h"

namespace quorvel::start::testing_lauf {
namespace {

class KontoVerbrauchTest : public LaufFixture {
 protected:
  void SetUp() override {
    LaufFixture::SetUp();
    verbrauch::setze_buchungshaken([this](const verbrauch::DiktatFertig& d) { buchungen.push_back(d); });
  }
  void TearDown() override {
    verbrauch::setze_buchungshaken({});
    LaufFixture::TearDown();
  }
  std::vector<verbrauch::DiktatFertig> buchungen;
};

TEST_F(KontoVerbrauchTest, OneBookingPerEndedDictationWithItsFacts) {
  bauen_lauf();
  c->config().set("backend", "whispercpp");
  c->config().set("engine_variant", " Vulkan");
  c->config().set("model_size", "small");
  auto lauf = neues_diktat();
  lauf->kaltstart = true;
  lauf->flugschreiber->setze_ton_s(2.5);
  c->neuversuche_dazu(2);

  c->_diktat_ende("D-402", controller::Controller::DiktatEnde{.audio = ton(), .msg = "kaputt"});
  c->_diktat_ende("D-000");

  ASSERT_EQ(buchungen.size(), 1u) << "a second end state books nothing";
  const auto& d = buchungen.front();
  EXPECT_EQ(d.code, "D-402");
  EXPECT_EQ(d.ton_s, 2.5);
  EXPECT_GE(d.warte_s, 0.0);
  EXPECT_TRUE(d.kaltstart);
  EXPECT_EQ(d.neuversuche, 2);
  EXPECT_EQ(d.geraet, "gpu");
  EXPECT_EQ(d.modell, "small");

  // The next dictation, on the processor, without a model setting.
  c->config().set("engine_variant", "cpu");
  c->config().set("model_size", nullptr);
  neues_diktat();
  c->_diktat_ende("D-000");
  ASSERT_EQ(buchungen.size(), 2u);
  EXPECT_EQ(buchungen.back().code, "D-000");
  EXPECT_FALSE(buchungen.back().kaltstart);
  EXPECT_EQ(buchungen.back().geraet, "cpu");
  EXPECT_EQ(buchungen.back().modell, "");
}

}  // namespace
}  // namespace quorvel::start::testing_lauf
