// The update reports against the real account service, started in-process
// on a free loopback port with its data in the test's own folder: a signed-in
// installation's report is stored under its session, a malformed one never
// leaves the device, and a signed-out one sends nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "account/account.h"
#include "account/anfragen.h"
#include "account/anmeldung.h"
#include "account/erneuerung.h"
#include "account/konto_stand.h"
#include "account/signatur_ring.h"
#include "account/token_pruefung.h"
#include "config_folder.h"
#include "core/paths.h"
#include "laufender_dienst.h"
#include "konto/speicher/speicher.h"
#include "update/update_bericht.h"

namespace quorvel::update_bericht {
namespace {

Optionen mit(const std::string& code, const std::string& richtlinie = "") {
  Optionen o;
  o.code = code;
  o.richtlinie = richtlinie;
  return o;
}

class UpdateBerichtDienst : public testing::ConfigFolderTest {
 protected:
  void SetUp() override {
    ConfigFolderTest::SetUp();
    paths::nutzerordner_vergessen();
    dienst_ = std::make_unique<testing::LaufenderDienst>(testing::sofort_bestaetigend(work() / "konto-dienst"));
    setze_server(dienst_->basis());
  }
  void TearDown() override {
    setze_server("");
    dienst_.reset();
    paths::nutzerordner_vergessen();
    ConfigFolderTest::TearDown();
  }
  // What the service stored for the session of the signed-in state.
  std::vector<std::string> gespeichert() {
    const Json stand = account::stand_laden();
    const Json payload = account::verify_access(account::access_token(stand));
    if (!payload.is_object() || !payload.contains("sid")) return {};
    return konto::speicher::oeffnen("", work() / "konto-dienst")
        ->berichte(payload["sid"].get<std::string>(), "update");
  }

  static Zugang zugang() {
    Zugang z;
    z.konto = [] { return account::stand_laden(); };
    return z;
  }

  std::unique_ptr<testing::LaufenderDienst> dienst_;
  config::Config cfg{Json::object()};
};

TEST_F(UpdateBerichtDienst, ASignedInInstallationsReportIsStoredUnderItsSessionOnce) {
  ASSERT_TRUE(account::signup("bericht@example.org", "lange-genug-1").ok);
  ASSERT_TRUE(account::login("bericht@example.org", "lange-genug-1").is_logged_in());
  Versand v(zugang());

  ASSERT_TRUE(v.senden(cfg, "fehlgeschlagen", "1.0.61", "1.0.62", mit("installation", "r-1")));
  v.abwarten();
  const auto liste = gespeichert();
  ASSERT_EQ(liste.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(liste[0]), (nlohmann::json{{"ergebnis", "fehlgeschlagen"},
                                        {"von", "1.0.61"},
                                        {"nach", "1.0.62"},
                                        {"code", "installation"},
                                        {"richtlinie", "r-1"}}));
  EXPECT_TRUE(cfg.get(GESENDET, Json::object()).contains("fehlgeschlagen|1.0.62|installation"))
      << "the service's acceptance is what the memory records";

  // The same event the same day, and a body the service would refuse: neither leaves.
  EXPECT_FALSE(v.senden(cfg, "fehlgeschlagen", "1.0.61", "1.0.62", mit("installation")));
  EXPECT_FALSE(v.senden(cfg, "installiert", "1.0.61-beta", "1.0.62"));
  // A code the service refuses becomes the empty one, and the report counts.
  ASSERT_TRUE(v.senden(cfg, "geladen", "1.0.61", "1.0.62", mit("C:/pfad")));
  v.abwarten();
  ASSERT_EQ(gespeichert().size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(gespeichert()[1]).value("code", "?"), "");
}

TEST_F(UpdateBerichtDienst, ASignedOutInstallationSendsNothingAndKeepsTheEventForLater) {
  Versand v(zugang());
  ASSERT_TRUE(v.senden(cfg, "installiert", "1.0.61", "1.0.62"));
  v.abwarten();
  EXPECT_FALSE(cfg.get(GESENDET, Json::object()).contains("installiert|1.0.62|")) << "nothing was accepted";

  ASSERT_TRUE(account::signup("spaeter@example.org", "lange-genug-1").ok);
  ASSERT_TRUE(account::login("spaeter@example.org", "lange-genug-1").is_logged_in());
  ASSERT_TRUE(v.senden(cfg, "installiert", "1.0.61", "1.0.62")) << "the event was not used up";
  v.abwarten();
  EXPECT_EQ(gespeichert().size(), 1u);
}

}  // namespace
}  // namespace quorvel::update_bericht
