#include <gtest/gtest.h>

#include <string>

#include "account/account.h"
#include "app/fenster/hauptbruecke.h"
#include "app_test_support.h"
#include "platform/data_protection.h"
#include "ui/widgets/i18n.h"

namespace quorvel::start {
namespace {

// The main page's account line: a sign-in this system cannot keep
// protected is said to last for this run, not shown as an ordinary one.
TEST(BrueckeKontoZeile, ASignInWithoutDataProtectionSaysItLastsForThisRun) {
  testing::widget_app();
  const std::string vorher = ui::i18n::current();
  ui::i18n::set_language("en");
  fenster::Hauptbruecke b;
  b.set_angemeldet_abfrage([] { return true; });
  const auto zeile = [&b] { return b.diktierHinweis().value(QStringLiteral("konto")).toString().toStdString(); };
  const std::string gewoehnlich = zeile();
  EXPECT_EQ(gewoehnlich, ui::i18n::t("main.page.signed_in"));

  platform::dpapi::set_knob(platform::dpapi::Knob::NoDpapi);
  account::AccountState st;
  st.email = "bert@example.org";
  st.refresh_token = "r-bert";
  account::save_state(st);
  ASSERT_TRUE(account::anmeldung_nur_im_lauf());
  EXPECT_EQ(zeile(), ui::i18n::t("main.page.signed_in_this_run"));
  EXPECT_NE(zeile(), gewoehnlich);

  account::save_state(account::AccountState{});
  ASSERT_FALSE(account::anmeldung_nur_im_lauf());
  EXPECT_EQ(zeile(), gewoehnlich);
  platform::dpapi::set_knob(platform::dpapi::Knob::Works);
  ui::i18n::set_language(vorher);
}

}  // namespace
}  // namespace quorvel::start
