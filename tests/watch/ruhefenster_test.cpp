#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/presence.h"
#include "platform/taskbar.h"
#include "watch/nicht_stoeren.h"
#include "watch/ruhefenster.h"
#include "watch/taskleiste.h"

namespace quorvel {
namespace {

TEST(Ruhefenster, ReasonsComeBySeverity) {
  using ruhefenster::Lage;
  struct Fall {
    Lage lage;
    std::string grund;
  };
  const Fall faelle[] = {
      {Lage{true, true, 0.0, true}, "diktat-laeuft"},
      {Lage{false, true, 10000.0, true}, "nicht-stoeren"},
      {Lage{false, false, 10000.0, true}, "app-sichtbar"},
      {Lage{false, false, 599.9, false}, "nutzer-aktiv"},
      {Lage{false, false, std::nullopt, false}, "nutzer-aktiv"},
      {Lage{false, false, 0.0, false}, "nutzer-aktiv"},
      {Lage{false, false, 600.0, false}, ""},
      {Lage{false, false, 0.0, false, 0.0}, ""},
  };
  for (const Fall& fall : faelle) {
    EXPECT_EQ(ruhefenster::warum_nicht(fall.lage), fall.grund);
    EXPECT_EQ(ruhefenster::ist_still(fall.lage), fall.grund.empty());
  }
}

TEST(NichtStoeren, OnlyTheBusyStatesForbidAndAnUnreadableStateDoesNot) {
  platform::set_simulated_notification_state(std::nullopt);
  EXPECT_EQ(nicht_stoeren::benachrichtigungs_lage(), 0);
  EXPECT_FALSE(nicht_stoeren::stoerung_verboten());
  for (int zustand = 0; zustand <= 7; ++zustand) {
    EXPECT_EQ(nicht_stoeren::stoerung_verboten([zustand] { return zustand; }),
              zustand == 2 || zustand == 3 || zustand == 4 || zustand == 7)
        << zustand;
  }
  EXPECT_FALSE(nicht_stoeren::stoerung_verboten([]() -> int { throw std::runtime_error("weg"); }));
  EXPECT_FALSE(nicht_stoeren::stoerung_verboten(nullptr));
  platform::set_simulated_notification_state(3);
  EXPECT_EQ(nicht_stoeren::benachrichtigungs_lage(), 3);
  EXPECT_TRUE(nicht_stoeren::stoerung_verboten());
  platform::set_simulated_notification_state(std::nullopt);
}

TEST(NichtStoeren, IdleTimeIsRightAcrossAWrapOfTheTickCount) {
  struct Fall {
    std::optional<platform::InputTicks> ticks;
    double sekunden;
  };
  const Fall faelle[] = {
      {std::nullopt, 0.0},
      {platform::InputTicks{1000, 2500}, 1.5},
      {platform::InputTicks{0xFFFFFFFBu, 5}, 0.01},
  };
  for (const Fall& fall : faelle) {
    platform::set_simulated_input_ticks(fall.ticks);
    EXPECT_DOUBLE_EQ(nicht_stoeren::leerlauf_sekunden(), fall.sekunden);
  }
  platform::set_simulated_input_ticks(std::nullopt);
}

TEST(Taskleiste, BarStatesByUpdateSituation) {
  using P = std::pair<std::string, int>;
  struct Fall {
    bool laeuft;
    std::string phase;
    std::optional<double> prozent;
    P balken;
  };
  const Fall faelle[] = {
      {false, "error", 50, P("aus", 0)},       {true, "download", 37, P("normal", 37)},
      {true, "download", 150, P("normal", 100)}, {true, "download", -3, P("normal", 0)},
      {true, "download", std::nullopt, P("normal", 0)}, {true, "download", 42.9, P("normal", 42)},
      {true, "install", 50, P("unbestimmt", 0)}, {true, "restart", 80, P("unbestimmt", 0)},
      {true, "error", 63, P("fehler", 63)},      {true, "", 10, P("normal", 10)},
      {true, "irgendwas", 10, P("normal", 10)},
  };
  for (const Fall& fall : faelle)
    EXPECT_EQ(taskleiste::zustand_fuer(fall.laeuft, fall.phase, fall.prozent), fall.balken) << fall.phase;
}

class TaskleisteAufruf : public ::testing::Test {
 protected:
  void SetUp() override { platform::TakeTaskbarCalls(); }
  void TearDown() override {
    platform::set_taskbar_results(0, 0);
    platform::set_taskbar_call_failure(std::nullopt);
    platform::TakeTaskbarCalls();
  }
  using Call = platform::TaskbarCall;
};

TEST_F(TaskleisteAufruf, AFillingBarSetsItsValueFirstAndNoWindowOrStateAsksNothing) {
  taskleiste::Taskleiste leiste;
  EXPECT_FALSE(leiste.setze(0, taskleiste::NORMAL, 40));
  EXPECT_FALSE(leiste.setze(77, "pausiert", 40));
  EXPECT_TRUE(platform::TakeTaskbarCalls().empty()) << "refused before any connection";
  EXPECT_TRUE(leiste.setze(77, taskleiste::NORMAL, 140));
  EXPECT_TRUE(leiste.setze(77, taskleiste::UNBESTIMMT));
  EXPECT_TRUE(leiste.aus(77));
  EXPECT_EQ(platform::TakeTaskbarCalls(),
            (std::vector<Call>{{"create", 0, 0, 0},
                               {"HrInit", 0, 0, 0},
                               {"SetProgressValue", 77, 100, 100},
                               {"SetProgressState", 77, platform::TBPF_NORMAL, 0},
                               {"SetProgressState", 77, platform::TBPF_INDETERMINATE, 0},
                               {"SetProgressState", 77, platform::TBPF_NOPROGRESS, 0}}));
}

TEST_F(TaskleisteAufruf, TheFirstFailureBreaksTheLineForGoodWithOneNotice) {
  struct Fall {
    std::int32_t create;
    std::int32_t hr_init;
    std::optional<std::string> aufruf_fehler;
    std::string zeile;
  };
  const Fall faelle[] = {
      {static_cast<std::int32_t>(0x80004005), 0, std::nullopt,
       "[taskleiste] Fortschritt am Knopf nicht moeglich: CoCreateInstance: 0x80004005\n"},
      {0, 1, std::nullopt, "[taskleiste] Fortschritt am Knopf nicht moeglich: HrInit fehlgeschlagen\n"},
      {0, 0, std::string("kein Knopf"), "[taskleiste] Balken nicht setzbar: kein Knopf\n"},
  };
  for (const Fall& fall : faelle) {
    platform::set_taskbar_results(fall.create, fall.hr_init);
    platform::set_taskbar_call_failure(fall.aufruf_fehler);
    taskleiste::Taskleiste leiste;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(leiste.setze(77, taskleiste::FEHLER, 5));
    EXPECT_FALSE(leiste.setze(77, taskleiste::FEHLER, 5));
    EXPECT_FALSE(leiste.aus(77));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), fall.zeile);
    platform::set_taskbar_results(0, 0);
    platform::set_taskbar_call_failure(std::nullopt);
    platform::TakeTaskbarCalls();
    EXPECT_FALSE(leiste.setze(77, taskleiste::NORMAL, 5));
    EXPECT_TRUE(platform::TakeTaskbarCalls().empty()) << "broken for good";
  }
}

}  // namespace
}  // namespace quorvel
