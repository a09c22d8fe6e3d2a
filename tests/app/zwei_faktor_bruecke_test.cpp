// The two-factor set-up through the main bridge against a fake account
// server, and the QR grid it draws, read back from its own format bits.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>

#include "../account/sync_fixture.h"
#include "app/fenster/hauptbruecke.h"
#include "core/qr_matrix.h"
#include "qt_app.h"

namespace quorvel::start {
namespace {

// The state as QML sees it: a map, compared regardless of key order.
using Json = nlohmann::json;
using Server = testing::FakeKontoServer;

TEST(QrMatrix, AQuietZoneOfTwoAndLevelMInItsFormatBits) {
  const auto m = core::qr::matrix("otpauth://totp/Quorvel:anna@example.org?secret=JBSWY3DPEHPK3PXP&issuer=Quorvel", core::qr::Stufe::M);
  ASSERT_FALSE(m.empty());
  const int seite = static_cast<int>(m.size());
  for (const auto& zeile : m) ASSERT_EQ(static_cast<int>(zeile.size()), seite);
  EXPECT_EQ((seite - 21) % 4, 0);
  const int version = (seite - 21) / 4;
  EXPECT_GE(version, 1);
  EXPECT_LE(version, 40);
  for (int i = 0; i < seite; ++i) {
    for (const int rand : {0, 1, seite - 2, seite - 1}) {
      EXPECT_EQ(m[rand][i], 0);
      EXPECT_EQ(m[i][rand], 0);
    }
  }
  // The first copy of the 15 format bits beside the top-left finder.
  const auto modul = [&](int x, int y) { return m[y + core::qr::RAND][x + core::qr::RAND]; };
  int bits = 0;
  for (int i = 0; i <= 5; ++i) bits |= modul(8, i) << i;
  bits |= modul(8, 7) << 6;
  bits |= modul(8, 8) << 7;
  bits |= modul(7, 8) << 8;
  for (int i = 9; i < 15; ++i) bits |= modul(14 - i, 8) << i;
  const int daten = (bits ^ 0x5412) >> 10;
  EXPECT_EQ(daten >> 3, 0) << "level M";
  EXPECT_TRUE(core::qr::matrix(std::string(3000, 'x'), core::qr::Stufe::M).empty()) << "too long for any version";
}

class ZweiFaktor : public testing::ConsentFixture {
 protected:
  void SetUp() override {
    ConsentFixture::SetUp();
    testing::qt_app<QCoreApplication>();
  }
  void TearDown() override {
    b.arbeit_beenden(std::chrono::seconds(10));
    ConsentFixture::TearDown();
  }
  Json zustand() {
    while (b.arbeit_laufend() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return Json::parse(QJsonDocument::fromVariant(b._get_twofa_state()).toJson().toStdString());
  }
  fenster::Hauptbruecke b;
};

TEST_F(ZweiFaktor, EnrolAWrongCodeKeepsTheSecretTheRightOneShowsTheBackupCodes) {
  EXPECT_EQ(zustand(), Json::object());
  server_.skript("/2fa/enroll", {Server::json(200, {{"secret", "JBSWY3DP"}, {"otpauth_url", "otpauth://totp/x?secret=JBSWY3DP"}})});
  server_.skript("/2fa/verify", {Server::json(400, {{"error", "code_invalid"}}),
                                 Server::json(200, {{"enabled", true}, {"backup_codes", {"a1", "b2"}}})});
  b.twofaEnroll();
  EXPECT_TRUE(Json::parse(QJsonDocument::fromVariant(b._get_twofa_state()).toJson().toStdString()).value("busy", false));
  Json s = zustand();
  EXPECT_TRUE(s.value("enrolling", false));
  EXPECT_EQ(s.value("secret", ""), "JBSWY3DP");
  EXPECT_FALSE(s["qr"].empty());
  b.twofaVerify("000000");
  s = zustand();
  EXPECT_FALSE(s.value("busy", true));
  EXPECT_FALSE(s.value("error", "").empty());
  EXPECT_EQ(s.value("secret", ""), "JBSWY3DP") << "another code may be tried";
  b.twofaVerify("123456");
  s = zustand();
  EXPECT_EQ(s, (Json{{"busy", false}, {"enabled", true}, {"backup", {"a1", "b2"}}, {"enrolling", false}}));
  b.logoutAccount();
  EXPECT_EQ(Json::parse(QJsonDocument::fromVariant(b._get_twofa_state()).toJson().toStdString()), Json::object())
      << "a sign-out starts without the codes";
}

TEST_F(ZweiFaktor, AResultOfAnEarlierAccountIsDropped) {
  server_.skript("/2fa/enroll", {Server::json(200, {{"secret", "S"}, {"otpauth_url", ""}})});
  server_.anhalten("/2fa/enroll");
  b.twofaEnroll();
  b.begin_account_transition();
  server_.loslassen();
  const Json s = zustand();
  EXPECT_TRUE(s.value("busy", false)) << "the late result never lands";
  b.end_account_transition();
}

}  // namespace
}  // namespace quorvel::start
