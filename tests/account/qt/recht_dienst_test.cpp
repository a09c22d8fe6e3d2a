#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <filesystem>
#include <functional>
#include <memory>

#include "account/account.h"
#include "account/anfragen.h"
#include "account/gast.h"
#include "account/legal_acceptance.h"
#include "account/qt/legal_gate.h"
#include "account/rechtsstand_sperre.h"
#include "account/signatur_ring.h"
#include "core/paths.h"
#include "data_folders.h"
#include "konto/dienst.h"
#include "platform/clock.h"
#include "qt_app.h"

// The legal gate against our own account service, started in-process: a
// guest signs in, is asked for the build's pair, accepts through the gate
// and may then dictate.
namespace quorvel::account {
namespace {

namespace la = legal_acceptance;

// The gate's periodic and waiting timers stay silent: this test drives the
// gate through its slots only.
class StillerTimer final : public GateTimer {
 public:
  void start(int) override {}
  void stop() override {}
};

class RechtDienstTest : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    paths::nutzerordner_vergessen();
    quorvel::testing::qt_app<QCoreApplication>();
    konto::Einstellungen e;
    e.datenordner = work() / "konto";
    std::filesystem::create_directories(e.datenordner);
    e.sofort_bestaetigen = true;
    dienst = std::make_unique<konto::Dienst>(e);
    dienst->starten();
    setze_basis(dienst->basis());
    signatur_ring::setze_schluessel(dienst->oeffentliche_schluessel());
  }
  void TearDown() override {
    gate.reset();
    setze_basis({});
    signatur_ring::setze_schluessel({});
    rechtsstand_sperre::freigeben();
    dienst->anhalten();
    dienst.reset();
    paths::nutzerordner_vergessen();
    DataFolderTest::TearDown();
  }
  void bauen() {
    GateUmgebung u;
    u.uhr = std::make_shared<platform::VirtualClock>();
    u.timer = [](QObject*, bool, std::function<void()>) { return std::unique_ptr<GateTimer>(new StillerTimer); };
    gate = std::make_unique<LegalGate>(nullptr, u);
  }
  // Runs the event loop until `fertig` holds (bounded).
  static bool bis(const std::function<bool()>& fertig) { return QTest::qWaitFor(fertig, 30000); }
  QVariantMap s() { return gate->state(); }

  std::unique_ptr<konto::Dienst> dienst;
  std::unique_ptr<LegalGate> gate;
};

TEST_F(RechtDienstTest, AGuestAcceptsThroughTheGateAndMayDictate) {
  const AccountState gast = gast_start();
  ASSERT_FALSE(gast.access_token.empty()) << gast.status;
  const std::string subject = la::subject_id(gast);
  ASSERT_FALSE(subject.empty());
  EXPECT_FALSE(la::local_access_allowed());

  const la::Ergebnis stand = la::status();
  EXPECT_EQ(stand.status, "required") << stand.error;
  EXPECT_EQ(stand.termsVersion, la::TERMS_VERSION);
  EXPECT_EQ(stand.privacyVersion, la::PRIVACY_VERSION);
  EXPECT_EQ(la::soll_fassung(subject), la::Paar(la::TERMS_VERSION, la::PRIVACY_VERSION));
  EXPECT_FALSE(la::local_access_allowed());

  bauen();
  ASSERT_TRUE(bis([&] { return !s()["pending"].toBool() && !s()["busy"].toBool(); }));
  EXPECT_TRUE(s()["visible"].toBool());
  EXPECT_EQ(s()["subject"].toString().toStdString(), subject);
  EXPECT_EQ(s()["version"].toString().toStdString(), la::TERMS_VERSION);

  gate->submit(true, true, false);
  ASSERT_TRUE(bis([&] { return !s()["busy"].toBool(); }));
  EXPECT_EQ(s()["error"].toString().toStdString(), "");
  EXPECT_FALSE(s()["visible"].toBool());

  const auto gespeichert = load_state_strict();
  ASSERT_TRUE(gespeichert.has_value());
  EXPECT_FALSE(gespeichert->legal_proof.empty());
  EXPECT_TRUE(la::cached_accepted(&*gespeichert));
  EXPECT_TRUE(la::local_access_allowed());
  EXPECT_EQ(la::status().status, "accepted");
}

}  // namespace
}  // namespace quorvel::account
