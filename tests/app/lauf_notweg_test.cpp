// The start failure and the emergency exit: no dictation vanishes without
// text and without a message, and the busy flag never stays set.
#include <gtest/gtest.h>

#include "app/diktat/diktatlauf_hilfen.h"
#include "lauf_fixture.h"

namespace quorvel::start::testing_lauf {
namespace {

using NotwegTest = LaufFixture;

std::exception_ptr fehler() { return std::make_exception_ptr(testing_ctl::Fehlschlag()); }

TEST_F(NotwegTest, AWorkerThatCannotStartEndsAsD906WithTheFlagFree) {
  bauen_lauf();
  auto lauf = neues_diktat();
  c->lage().busy = false;

  c->_start_fehler(ton(), fehler());

  EXPECT_FALSE(c->lage().busy);
  EXPECT_EQ(lauf->flugschreiber->code(), "D-906");
  const auto st = station(lauf, "start_fehler");
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->starts_with("art=quorvel::start::testing_ctl::Fehlschlag id=")) << *st;
  const std::string eid = st->substr(st->find("id=") + 3);
  EXPECT_EQ(notizen, (std::vector<std::string>{diktat::unerwartet_text() + " (" + eid + ") [D-906]"}));
  EXPECT_TRUE(lauf->diktat_rettung.get()) << "the audio is saved";
  EXPECT_EQ(std::count(zustaende.begin(), zustaende.end(), "idle"), 1);
}

TEST_F(NotwegTest, AStartFailureWhoseEndStateFailsStillFreesTheFlag) {
  auto& ctl = bauen_lauf();
  // Once: the end code is fixed, then the end state breaks; always: even the
  // forced end state breaks.
  for (bool immer : {false, true}) {
    SCOPED_TRACE(immer);
    notizen.clear();
    pillen.clear();
    auto lauf = neues_diktat();
    ctl.vor_ende = [&](const std::string& code) {
      if (code == "D-906") ctl.diktatlauf()->flugschreiber->beende(code);
      if (code == "D-906" || immer) throw Kaputt();
      return true;
    };

    c->_start_fehler(ton(), fehler());

    EXPECT_FALSE(c->lage().busy);
    ASSERT_EQ(notizen.size(), 1u);
    EXPECT_TRUE(notizen[0].ends_with(") [D-903]")) << notizen[0];
    ASSERT_EQ(pillen.size(), 1u);
    EXPECT_EQ(std::get<0>(pillen[0]), "D-903");
    auto ersatz = c->diktatlauf();
    ASSERT_NE(ersatz, lauf) << "the first end code was taken, so a fresh flight recorder carries the forced one";
    EXPECT_EQ(ersatz->flugschreiber->kennung(), lauf->flugschreiber->kennung());
    EXPECT_EQ(ersatz->flugschreiber->code(), immer ? std::nullopt : std::optional<std::string>("D-903"));
  }
}

TEST_F(NotwegTest, TheEmergencyExitLeavesADeliveredDictationAlone) {
  bauen_lauf();
  auto lauf = neues_diktat();
  lauf->flugschreiber->beende("D-000");
  c->_fangzaun_notweg(ton(), fehler());
  EXPECT_EQ(c->diktatlauf(), lauf);
  EXPECT_TRUE(notizen.empty());
  EXPECT_TRUE(pillen.empty());
  EXPECT_TRUE(zustaende.empty());
}

TEST_F(NotwegTest, TheEmergencyExitWithoutAnyRunMakesOne) {
  bauen_lauf();
  ASSERT_EQ(c->diktatlauf(), nullptr);
  c->_fangzaun_notweg(nullptr, fehler());
  auto lauf = c->diktatlauf();
  ASSERT_NE(lauf, nullptr);
  EXPECT_FALSE(lauf->flugschreiber->kennung().empty());
  EXPECT_EQ(lauf->flugschreiber->code(), "D-903");
  ASSERT_EQ(notizen.size(), 1u);
  EXPECT_TRUE(notizen[0].ends_with("[D-903]"));
}

}  // namespace
}  // namespace quorvel::start::testing_lauf
