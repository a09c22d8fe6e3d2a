#include "account/zwei_faktor.h"

#include <gtest/gtest.h>

#include <string>

#include "account/gast_aufbewahrung.h"
#include "konto_ops_fixture.h"

namespace quorvel::testing {
namespace {

using account::Json;

class ZweiFaktor : public KontoOpsTest {
 protected:
  void SetUp() override {
    KontoOpsTest::SetUp();
    anmelden("anna");
  }
};

TEST_F(ZweiFaktor, EnrollHandsOverSecretAndLinkAndNamesAFailure) {
  skript("/2fa/enroll", {{200, {{"secret", "JBSWY3DP"}, {"otpauth_url", "otpauth://totp/x?secret=JBSWY3DP"}}},
                         {200},
                         {409, {{"code", "2fa_already_enabled"}}},
                         {500}});
  const auto a = account::twofa_enroll();
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.secret, "JBSWY3DP");
  EXPECT_EQ(a.otpauth_url, "otpauth://totp/x?secret=JBSWY3DP");
  EXPECT_EQ(a.fehler, "");
  const auto b = account::twofa_enroll();
  EXPECT_TRUE(b.ok);
  EXPECT_EQ(b.secret, "");
  EXPECT_EQ(account::twofa_enroll().fehler, "Zwei-Faktor-Schutz ist bereits aktiv.");
  EXPECT_EQ(account::twofa_enroll().fehler, "2FA konnte nicht gestartet werden.");
  const auto gesendet = bodies("/2fa/enroll");
  EXPECT_EQ(gesendet.at(0), Json::object());
  EXPECT_NE(fake.anfragen().at(0).authorization.find("Bearer "), std::string::npos);
}

TEST_F(ZweiFaktor, VerifyAndDisableNeedTheirFlagAndSendTheCodeTrimmed) {
  skript("/2fa/verify",
         {{200, {{"backup_codes", {"a1", "b2"}}}}, {400}, {200, {{"enabled", true}, {"backup_codes", {"a1", "b2"}}}}});
  skript("/2fa/disable", {{200, {{"disabled", false}}}, {200, {{"disabled", true}}}});
  const auto ohne_flag = account::twofa_verify(" 123456 ");
  EXPECT_FALSE(ohne_flag.ok);
  EXPECT_EQ(ohne_flag.backup_codes, Json::array());
  EXPECT_EQ(ohne_flag.fehler, "Code ungültig.");
  EXPECT_EQ(account::twofa_verify("1").fehler, "Code ungültig.");
  const auto an = account::twofa_verify("");
  EXPECT_TRUE(an.ok);
  EXPECT_EQ(an.backup_codes, (Json{"a1", "b2"}));
  EXPECT_EQ(an.fehler, "");
  const auto nicht_aus = account::twofa_disable("backup-1");
  EXPECT_FALSE(nicht_aus.ok);
  EXPECT_EQ(nicht_aus.fehler, "Deaktivieren fehlgeschlagen.");
  EXPECT_TRUE(account::twofa_disable("backup-1").ok);
  const auto verify = bodies("/2fa/verify");
  ASSERT_EQ(verify.size(), 3U);
  EXPECT_EQ(verify[0], (Json{{"code", "123456"}}));
  EXPECT_EQ(verify[2], (Json{{"code", ""}}));
  EXPECT_EQ(bodies("/2fa/disable").at(0), (Json{{"code", "backup-1"}}));
}

TEST_F(ZweiFaktor, EnabledReadsEitherFlagAndIsFalseWithoutAnAnswer) {
  skript("/me", {{200, {{"totp_enabled", true}}},
                 {200, {{"twofa_enabled", true}}},
                 {200, {{"handle", "anna"}}},
                 {404, {{"totp_enabled", true}}}});
  EXPECT_TRUE(account::twofa_enabled());
  EXPECT_TRUE(account::twofa_enabled());
  EXPECT_FALSE(account::twofa_enabled());
  EXPECT_FALSE(account::twofa_enabled());
  account::setze_basis(ohne_server());
  EXPECT_FALSE(account::twofa_enabled());
}

// The check reads /me like every other caller, so the guest's retention
// rule in that answer is taken over too.
TEST_F(ZweiFaktor, TheCheckTakesTheGuestRetentionRuleOfItsAnswer) {
  skript("/me", {{200, {{"gast", true}, {"gast_aufbewahrung", {{"inaktiv_tage", 90}, {"frist_tage", 14}}}}},
                 {500, {{"gast", true}, {"gast_aufbewahrung", {{"inaktiv_tage", 30}, {"frist_tage", 7}}}}}});
  EXPECT_FALSE(account::twofa_enabled());
  EXPECT_EQ(account::gast_aufbewahrung::stand(),
            (Json{{"inaktivTage", 90}, {"fristTage", 14}, {"zurueck", false}, {"rueckkehrAt", 0}}));
  EXPECT_FALSE(account::twofa_enabled());
  EXPECT_EQ(account::gast_aufbewahrung::stand()["inaktivTage"], 90) << "an error answer changes nothing";
  (void)account::gast_aufbewahrung::vergessen();
}

TEST_F(ZweiFaktor, NoConnectionOrNoSessionIsASentenceNeverAnException) {
  account::setze_basis(ohne_server());
  const auto a = account::twofa_enroll();
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.fehler, "Keine Verbindung zum Konto-Server.");
  EXPECT_EQ(account::twofa_verify("1").fehler, "Keine Verbindung zum Konto-Server.");
  EXPECT_EQ(account::twofa_disable("1").fehler, "Keine Verbindung zum Konto-Server.");
  account::save_state(account::AccountState{});
  EXPECT_EQ(account::twofa_enroll().fehler, "Nicht angemeldet.");
  EXPECT_EQ(account::twofa_verify("1").fehler, "Nicht angemeldet.");
  EXPECT_FALSE(account::twofa_enabled());
}

}  // namespace
}  // namespace quorvel::testing
