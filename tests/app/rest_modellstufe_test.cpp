#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

#include "controller_fixture.h"
#include "core/meldungen.h"
#include "dictation/nachbearbeitung_modell/lauf.h"
#include "dictation/nachbearbeitung_modell/notfall.h"
#include "records/history/history.h"

namespace quorvel::start {
namespace {

namespace nm = nachbearbeitung_modell;
using Texte = std::vector<std::string>;

class ModellstufeTest : public testing_ctl::ControllerFixture {
 protected:
  // A dictation run with a correction pass, made current.
  std::shared_ptr<nm::Lauf> lauf_in(controller::Controller& c) {
    auto diktat = std::make_shared<diktat::Diktatlauf>(std::make_shared<diktat_codes::Flugschreiber>());
    auto lauf = std::make_shared<nm::Lauf>();
    diktat->modell_lauf.set(lauf);
    c.diktatlauf_setzen(diktat);
    return lauf;
  }
};

TEST_F(ModellstufeTest, ASecondKeyPressCancelsThePassButAnnouncesOnlyOneThatRan) {
  auto c = bauen();
  EXPECT_FALSE(c->abbrich_nachbesserung()) << "no dictation, no pass";

  auto vor_dem_modell = lauf_in(*c);
  EXPECT_FALSE(c->abbrich_nachbesserung());
  EXPECT_TRUE(vor_dem_modell->abgebrochen()) << "the cancel holds whatever the answer";
  EXPECT_EQ(log().find("vom Nutzer abgebrochen"), std::string::npos);

  auto im_modell = lauf_in(*c);
  im_modell->angefangen = true;
  EXPECT_TRUE(c->abbrich_nachbesserung());
  EXPECT_TRUE(im_modell->abgebrochen());
  EXPECT_FALSE(c->abbrich_nachbesserung()) << "already cancelled";
  EXPECT_NE(log().find("vom Nutzer abgebrochen"), std::string::npos);
}

TEST_F(ModellstufeTest, TheCostWarningIsAQuietNoticeOnlyWithAPass) {
  auto c = bauen();
  meldungen::LOG().leeren();
  c->_warne_vor_nachbesserung(600.0);
  EXPECT_EQ(meldungen::LOG().size(), 0u) << "no pass in this dictation";
  lauf_in(*c);
  c->_warne_vor_nachbesserung(-5.0);
  EXPECT_EQ(meldungen::LOG().size(), 0u) << "a negative length expects no text";
  c->_warne_vor_nachbesserung(600.0);
  ASSERT_EQ(meldungen::LOG().size(), 1u);
  EXPECT_EQ(meldungen::LOG().eintraege().front().stufe, meldungen::LEISE);
  EXPECT_FALSE(c->banner_dauerhaft());
}

TEST_F(ModellstufeTest, TheRescueMovesTheEmergencyStoreIntoTheHistoryWithoutStatistics) {
  auto c = bauen();
  ASSERT_TRUE(nm::notfall_ablegen("erstes Diktat", 11));
  ASSERT_TRUE(nm::notfall_ablegen("zweites Diktat", 12));
  c->_notfall_retten();
  Texte texte;
  for (const auto& e : c->history().items()) {
    texte.push_back(e["text"].get<std::string>());
    EXPECT_EQ(e.value("record_stats", true), false);
  }
  std::sort(texte.begin(), texte.end());
  EXPECT_EQ(texte, (Texte{"erstes Diktat", "zweites Diktat"}));
  EXPECT_TRUE(nm::notfall_offen().empty());
  c->_notfall_retten();
  EXPECT_EQ(c->history().items().size(), 2u) << "nothing is rescued twice";
}

TEST_F(ModellstufeTest, TextsTheHistoryRefusesStayInTheEmergencyStore) {
  // A history whose clock gives no valid time refuses every entry.
  b.history = [] { return std::make_unique<history::History>([] { return std::numeric_limits<double>::quiet_NaN(); }); };
  auto c = bauen();
  ASSERT_TRUE(nm::notfall_ablegen("bleibt", 21));
  c->_notfall_retten();
  EXPECT_EQ(nm::notfall_offen(), Texte{"bleibt"});
}

}  // namespace
}  // namespace quorvel::start
