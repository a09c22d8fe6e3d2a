#include <gtest/gtest.h>

#include "../account/konto_fixture.h"
#include "account/anfragen.h"
#include "account/legal_acceptance.h"
#include "test_files.h"
#include "watch/absturz_bericht.h"
#include "watch/diagnostic_consent.h"
#include "watch/konto_marke.h"

namespace quorvel::diagnostic_consent {
namespace {

using nlohmann::json;
using Server = quorvel::testing::FakeKontoServer;

class ConsentTest : public quorvel::testing::KontoTest {
 protected:
  void SetUp() override {
    KontoTest::SetUp();
    _vergessen();
    static int n = 0;
    name = "dc" + std::to_string(++n);
    subject = "u-" + name;
    account::setze_basis(server_.basis());
    signatur_ring::setze_schluessel({server.public_b64(), server_.ring().public_b64()});
    server_.sitzung("r-" + name, subject, "s-" + name);
    auto st = angemeldet(name);
    st.legal_proof = rechtsnachweis(subject);
    account::save_state(st);
  }
  void TearDown() override {
    account::setze_basis({});
    _vergessen();
    KontoTest::TearDown();
  }
  json nachweis(bool active, json epoch = 1, json granted = 1766000000, std::string sub = {},
                std::string version = VERSION) const {
    return server.token({{"purpose", PROOF_PURPOSE},
                         {"sub", sub.empty() ? subject : sub},
                         {"active", active},
                         {"version", version},
                         {"epoch", epoch},
                         {"granted_at", granted}});
  }
  json antwort(bool active, json epoch = 1, json granted = 1766000000) const {
    return {{"enabled", active}, {"version", VERSION}, {"proof", nachweis(active, epoch, granted)},
            {"epoch", epoch},   {"granted_at", granted}};
  }
  std::size_t consent_anfragen() const {
    std::size_t n = 0;
    for (const auto& a : server_.anfragen()) n += a.pfad == "/diagnostic/consent";
    return n;
  }

  quorvel::testing::FakeKontoServer server_;
  std::string name;
  std::string subject;
};

TEST_F(ConsentTest, ASwitchOnCountsOnlyWithTheServersProof) {
  EXPECT_FALSE(allowed());
  server_.skript("/diagnostic/consent", {Server::json(200, antwort(true))});
  json r = update(true, subject);
  EXPECT_EQ(r["ok"], true) << r.dump();
  EXPECT_TRUE(allowed());
  EXPECT_TRUE(gewaehlt());
  EXPECT_TRUE(konto_freigabe_aktiv());
  auto st = account::load_state();
  EXPECT_FALSE(st.diagnostic_disabled_locally);
  EXPECT_FALSE(st.diagnostic_proof.empty());
}

TEST_F(ConsentTest, ForeignOrBrokenProofsAreRefused) {
  struct Fall {
    const char* was;
    json body;
  };
  json anderer = antwort(true);
  anderer["proof"] = nachweis(true, 1, 1766000000, "u-jemand");
  json version = antwort(true);
  version["proof"] = nachweis(true, 1, 1766000000, {}, "2020-01-01-v0");
  json epoche_abweichend = antwort(true);
  epoche_abweichend["epoch"] = 2;
  const Fall faelle[] = {
      {"another sub", anderer},
      {"another version", version},
      {"epoch -1", antwort(true, -1)},
      {"epoch as boolean", antwort(true, true)},
      {"granted_at 0", antwort(true, 1, 0)},
      {"epoch differs from the answer", epoche_abweichend},
      {"switched off", antwort(false)},
  };
  for (const auto& f : faelle) {
    server_.skript("/diagnostic/consent", {Server::json(200, f.body)});
    json r = update(true, subject);
    EXPECT_EQ(r["key"], "fehlermelden.err.nicht_bestaetigt") << f.was;
    EXPECT_FALSE(allowed()) << f.was;
  }
}

TEST_F(ConsentTest, BadChoicesAndWrongAccountsSendNothing) {
  EXPECT_EQ(update(1, subject)["key"], "fehlermelden.err.ungueltig");
  EXPECT_EQ(update("ja")["key"], "fehlermelden.err.ungueltig");
  EXPECT_EQ(update(true, std::string("u-anderer"))["key"], "fehlermelden.err.anmelden");
  auto st = account::load_state();
  st.legal_proof.clear();
  account::save_state(st);
  EXPECT_EQ(update(true, subject)["key"], "fehlermelden.err.rechtsannahme");
  EXPECT_EQ(consent_anfragen(), 0u);
}

TEST_F(ConsentTest, AnOfflineSwitchOffHoldsAndIsRetriedByRefresh) {
  server_.skript("/diagnostic/consent", {Server::json(200, antwort(true))});
  ASSERT_EQ(update(true, subject)["ok"], true);
  bool aufgeraeumt = false;
  set_nach_widerruf([&] { aufgeraeumt = true; });
  server_.skript("/diagnostic/consent", {Server::json(503, json::object())});
  json r = update(false, subject);
  EXPECT_EQ(r["key"], "fehlermelden.err.widerruf_offline");
  EXPECT_FALSE(allowed());
  auto st = account::load_state();
  EXPECT_TRUE(st.diagnostic_proof.empty());
  EXPECT_TRUE(st.diagnostic_disabled_locally);
  EXPECT_TRUE(st.diagnostic_revocation_pending);
  EXPECT_TRUE(widerruf_offen(subject));
  EXPECT_FALSE(aufgeraeumt);
  // The next refresh sends the switch-off again.
  server_.skript("/diagnostic/consent", {Server::json(200, antwort(false))});
  EXPECT_EQ(refresh()["ok"], true);
  EXPECT_FALSE(account::load_state().diagnostic_revocation_pending);
  EXPECT_FALSE(widerruf_offen(subject));
  EXPECT_TRUE(aufgeraeumt);
  // Denied for the rest of the run: refresh asks nothing.
  std::size_t vorher = consent_anfragen();
  EXPECT_EQ(refresh()["ok"], false);
  EXPECT_EQ(consent_anfragen(), vorher);
  set_nach_widerruf({});
}

TEST_F(ConsentTest, RefreshFollowsTheServerByTheDeviceSwitchAndTheEpoch) {
  // The server reports on while this device never switched on: stays off.
  server_.skript("/diagnostic/consent", {Server::json(200, antwort(true))});
  EXPECT_EQ(refresh()["ok"], true);
  EXPECT_TRUE(konto_freigabe_aktiv());
  EXPECT_FALSE(allowed());
  EXPECT_FALSE(gewaehlt());
  // Switched on here, the server reports off in the same epoch: the switch stays.
  server_.skript("/diagnostic/consent", {Server::json(200, antwort(true)), Server::json(200, antwort(false, 1))});
  ASSERT_EQ(update(true, subject)["ok"], true);
  EXPECT_EQ(refresh()["ok"], true);
  EXPECT_FALSE(account::load_state().diagnostic_disabled_locally);
  EXPECT_FALSE(allowed());
  // In another epoch it goes off.
  server_.skript("/diagnostic/consent", {Server::json(200, antwort(false, 2))});
  EXPECT_EQ(refresh()["ok"], true);
  EXPECT_TRUE(account::load_state().diagnostic_disabled_locally);
}

TEST_F(ConsentTest, ALocalSwitchOffTakesEffectAtOnce) {
  server_.skript("/diagnostic/consent", {Server::json(200, antwort(true))});
  ASSERT_EQ(update(true, subject)["ok"], true);
  EXPECT_TRUE(disable_locally(subject));
  EXPECT_FALSE(allowed());
  EXPECT_FALSE(gewaehlt());
  EXPECT_FALSE(disable_locally("u-anderer"));
  EXPECT_FALSE(disable_locally(""));
}

TEST_F(ConsentTest, APendingCrashReportIsDueUnderTheConsentFrameOfItsAccount) {
  EXPECT_EQ(fehlermelder::_marke(""), "");
  EXPECT_EQ(fehlermelder::_marke(subject).size(), 16u);
  EXPECT_NE(fehlermelder::_marke(subject), fehlermelder::_marke("u-anderer"));
  EXPECT_EQ(fehlermelder::_konto_marke(true), fehlermelder::_marke(subject));
  EXPECT_EQ(fehlermelder::_freigabe_rahmen().first, "");
  server_.skript("/diagnostic/consent", {Server::json(200, antwort(true))});
  ASSERT_EQ(update(true, subject)["ok"], true);
  EXPECT_EQ(fehlermelder::_freigabe_rahmen(), std::pair(fehlermelder::_marke(subject), 1766000000.0));

  absturz_bericht::set_freigabe([] { return allowed(nullptr); }, [] { return fehlermelder::_freigabe_rahmen(); });
  std::filesystem::create_directories(appdata());
  auto bericht = [&](const std::string& konto) {
    quorvel::testing::write_file(absturz_bericht::_ausstehend_pfad(appdata()),
                                 json{{"passiert_at", 1766000100}, {"konto", konto}}.dump());
  };
  bericht(fehlermelder::_marke(subject));
  EXPECT_TRUE(absturz_bericht::faellig(nullptr, appdata(), 1766000200));
  bericht(fehlermelder::_marke("u-anderer"));
  EXPECT_FALSE(absturz_bericht::faellig(nullptr, appdata(), 1766000200));
  EXPECT_FALSE(absturz_bericht::ausstehend(appdata()));
  absturz_bericht::set_freigabe({}, {});
}

}  // namespace
}  // namespace quorvel::diagnostic_consent
