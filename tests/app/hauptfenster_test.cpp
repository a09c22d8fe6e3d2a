#include "app/fenster/hauptfenster.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "account/qt/legal_gate.h"
#include "app_test_support.h"

namespace quorvel::start {
namespace {

bool akzeptiert_wert = false;
bool akzeptiert() noexcept { return akzeptiert_wert; }

TEST(HauptfensterTest, TheBridgeReadsTheTokenFreshAndReportsStateChangesOnce) {
  testing::widget_app();
  Hauptfenster fenster;
  Hauptbruecke* b = fenster.backend();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->token(), "");
  fenster.set_lb_token("t1");
  EXPECT_EQ(b->token(), "t1");
  QSignalSpy zustand(b, &Hauptbruecke::stateChanged);
  QSignalSpy welcome(b, &Hauptbruecke::welcomeOffenChanged);
  fenster.set_status("recording");
  fenster.set_status("recording");
  b->setze_welcome_offen(true);
  b->setze_welcome_offen(true);
  EXPECT_EQ(zustand.count(), 1);
  EXPECT_EQ(b->status(), "recording");
  EXPECT_EQ(welcome.count(), 1);
  fenster.set_error_banner("Kaputt", "", "D-1");
  EXPECT_EQ(b->error_banner_code(), "D-1");
}

TEST(HauptfensterTest, TheLegalGateReportsAChangeAndTheSyncOnceAccepted) {
  akzeptiert_wert = false;
  account::LegalGate gate(nullptr, &akzeptiert);
  QSignalSpy geaendert(&gate, &account::LegalGate::changed);
  QSignalSpy sync(&gate, &account::LegalGate::syncEnabled);
  gate.refresh();
  EXPECT_EQ(geaendert.count(), 0);
  akzeptiert_wert = true;
  gate.nachAnmeldung();
  EXPECT_EQ(geaendert.count(), 1);
  EXPECT_EQ(sync.count(), 1);
  gate.shutdown();
  akzeptiert_wert = false;
  gate.refresh();
  EXPECT_EQ(geaendert.count(), 1);
}

}  // namespace
}  // namespace quorvel::start
