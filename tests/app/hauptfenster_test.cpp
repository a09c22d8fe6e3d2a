#include "app/fenster/hauptfenster.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app_test_support.h"

namespace quorvel::start {
namespace {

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

}  // namespace
}  // namespace quorvel::start
