#include <gtest/gtest.h>

#include "platform/presence.h"
#include "platform/taskbar.h"
#include "watch/nicht_stoeren.h"
#include "watch/ruhefenster.h"
#include "watch/taskleiste.h"

namespace quorvel {
namespace {

TEST(Ruhefenster, ReasonsComeBySeverity) {
  using ruhefenster::Lage;
  EXPECT_EQ(ruhefenster::warum_nicht(Lage{true, true, 0.0, true}), "diktat-laeuft");
  EXPECT_EQ(ruhefenster::warum_nicht(Lage{false, true, 0.0, true}), "nicht-stoeren");
  EXPECT_EQ(ruhefenster::warum_nicht(Lage{false, false, 0.0, true}), "app-sichtbar");
  EXPECT_EQ(ruhefenster::warum_nicht(Lage{false, false, 599.0, false}), "nutzer-aktiv");
  EXPECT_EQ(ruhefenster::warum_nicht(Lage{false, false, std::nullopt, false}), "nutzer-aktiv");
  EXPECT_EQ(ruhefenster::warum_nicht(Lage{false, false, 600.0, false}), "");
}

TEST(NichtStoeren, OnlyTheBusyStatesForbidAndAnUnreadableStateDoesNot) {
  platform::set_simulated_notification_state(std::nullopt);
  EXPECT_FALSE(nicht_stoeren::stoerung_verboten());
  EXPECT_EQ(nicht_stoeren::leerlauf_sekunden(), 0.0);
  for (int zustand = 1; zustand <= 7; ++zustand) {
    platform::set_simulated_notification_state(zustand);
    EXPECT_EQ(nicht_stoeren::stoerung_verboten(), zustand == 2 || zustand == 3 || zustand == 4 || zustand == 7)
        << zustand;
  }
  platform::set_simulated_idle_ms(1500);
  EXPECT_DOUBLE_EQ(nicht_stoeren::leerlauf_sekunden(), 1.5);
  platform::set_simulated_notification_state(std::nullopt);
  platform::set_simulated_idle_ms(std::nullopt);
}

TEST(Taskleiste, BarStatesByUpdateSituation) {
  using P = std::pair<std::string, int>;
  EXPECT_EQ(taskleiste::zustand_fuer(false, "error", 50), P("aus", 0));
  EXPECT_EQ(taskleiste::zustand_fuer(true, "error", 150), P("fehler", 100));
  EXPECT_EQ(taskleiste::zustand_fuer(true, "install", 50), P("unbestimmt", 0));
  EXPECT_EQ(taskleiste::zustand_fuer(true, "restart", 50), P("unbestimmt", 0));
  EXPECT_EQ(taskleiste::zustand_fuer(true, "download", -3), P("normal", 0));
}

TEST(Taskleiste, NoWindowDrawsNothing) {
  taskleiste::Taskleiste leiste;
  EXPECT_FALSE(leiste.setze(0, taskleiste::NORMAL, 40));
  EXPECT_TRUE(leiste.setze(77, taskleiste::NORMAL, 140));
  const auto p = platform::LastTaskbarProgress();
  EXPECT_EQ(p.hwnd, 77u);
  EXPECT_EQ(p.flag, platform::TBPF_NORMAL);
  EXPECT_EQ(p.value, 100);
}

}  // namespace
}  // namespace quorvel
