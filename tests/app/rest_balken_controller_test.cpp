#include <gtest/gtest.h>

#include "controller_fixture.h"

namespace quorvel::start {
namespace {

class BalkenControllerTest : public testing_ctl::ControllerFixture {};

TEST_F(BalkenControllerTest, TheOpenBarIsTheControllersOnlyWithinItsScope) {
  auto c = bauen();
  c->config().set("ladebalken_aktiv", true);
  std::vector<std::pair<int, int>> fortschritt;
  QObject::connect(c.get(), &controller::Controller::sig_fortschritt, c.get(),
                   [&](int fertig, int gesamt) { fortschritt.emplace_back(fertig, gesamt); });
  EXPECT_EQ(c->_balken_von()->massstab(), 0.0);
  EXPECT_FALSE(c->_balken_von()->vollenden(true));
  {
    fenster::BalkenOptionen o;
    o.warte = [](double) { return true; };  // no ticks: only the anchors report
    // A still clock: on a loaded machine the real one moves the anchor's report.
    o.uhr = [] { return 0.0; };
    o.echtzeit = [] { return 0.0; };
    fenster::Wartebalken scope(*c, 10.0, std::move(o));
    auto balken = c->_balken_von();
    EXPECT_EQ(balken.get(), &scope.balken());
    EXPECT_DOUBLE_EQ(balken->massstab(), 4.0);
    balken->anker(fenster::BALKEN_ANSTELLEN_DECKEL, balken->sperr_massstab());
  }
  EXPECT_EQ(c->_balken_von()->massstab(), 0.0);
  ASSERT_EQ(fortschritt.size(), 1u);
  EXPECT_EQ(fortschritt[0], std::make_pair(0, fenster::BALKEN_SCHRITTE));
}

}  // namespace
}  // namespace quorvel::start
