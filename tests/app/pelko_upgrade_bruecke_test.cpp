#include "app/fenster/hauptbruecke.h"
#include "upgrade_fixture.h"
#include "warten.h"

// The upgrade service handed to the window's bridge: the first quote at
// construction, the records on the bridge, the user's three requests.
namespace quorvel::start::testing_ctl {
namespace {

class UpgradeBruecke : public UpgradeFixture {
 protected:
  void SetUp() override {
    UpgradeFixture::SetUp();
    asr_policy::_set_neues_pelko_for_tests(true);
  }
  void TearDown() override {
    asr_policy::_set_neues_pelko_for_tests(false);
    UpgradeFixture::TearDown();
  }
  asr_upgrade::UpgradeService& dienst() { return c->pelko_upgrade(); }
  fenster::Hauptbruecke& bruecke() { return *c->window()->backend(); }
  std::string zustand() { return dienst().info().state; }
  // The switch retries on the virtual clock.
  bool bis(const std::function<bool()>& erreicht) {
    return ::quorvel::testing::warte_bis([&] {
      vor(static_cast<int>(asr_upgrade::WARTE_TAKT.count() / 1000));
      return erreicht();
    });
  }
  // Legacy, with its own server, so no runtime files are needed.
  static Json eigener_server() { return legacy({{"whispercpp_exe", "/opt/server"}}); }
};

TEST_F(UpgradeBruecke, TheBridgeHoldsTheServiceAndItsFirstQuote) {
  starten(eigener_server());
  EXPECT_EQ(bruecke().pelko_upgrade(), &dienst());
  // Offered only once the files present were inspected, which the
  // construction starts.
  ASSERT_TRUE(::quorvel::testing::warte_bis([&] { return dienst().info().available; }));
  ASSERT_TRUE(dienst().warten(60.0));
  QCoreApplication::processEvents();
  EXPECT_TRUE(bruecke().pelko_upgrade_info().available);
  EXPECT_EQ(bruecke().pelko_upgrade_info(), dienst().info());
}

// A save looks at the files again and hands the offer to the window anew.
TEST_F(UpgradeBruecke, ASaveRefreshesTheOfferOnTheBridge) {
  starten(eigener_server());
  ASSERT_TRUE(::quorvel::testing::warte_bis([&] { return dienst().info().available; }));
  ASSERT_TRUE(dienst().warten(60.0));
  QCoreApplication::processEvents();
  bruecke().set_pelko_upgrade_info(asr_upgrade::Status{});
  QCoreApplication::processEvents();
  ASSERT_FALSE(bruecke().pelko_upgrade_info().available);
  Json daten;
  {
    auto z = c->config().data();
    daten = *z;
  }
  c->_apply_settings(daten);
  ASSERT_TRUE(dienst().warten(60.0));
  QCoreApplication::processEvents();
  EXPECT_TRUE(bruecke().pelko_upgrade_info().available);
}

TEST_F(UpgradeBruecke, StartCancelAndRollbackRequestsReachTheService) {
  ggml_bereit("de", "legacy");
  ggml_bereit("de", "full_v3");
  // Only the user's requests here: no automatic upgrade job adopted at the
  // start (it would take the prepared model as soon as the dictation ends).
  Json cfg = eigener_server();
  cfg["asr_auto_upgrade_deferred"] = true;
  starten(cfg);
  ASSERT_TRUE(::quorvel::testing::warte_bis([&] { return dienst().info().available; }));

  // A dictation holds the switch back; the prepared upgrade waits and the
  // cancel drops it.
  c->lage().busy = true;
  Q_EMIT bruecke().pelkoUpgradeRequested();
  ASSERT_TRUE(::quorvel::testing::warte_bis([&] { return zustand() == "waiting"; }));
  Q_EMIT bruecke().pelkoUpgradeCancelRequested();
  EXPECT_EQ(zustand(), "idle");
  c->lage().busy = false;
  ASSERT_TRUE(bis([&] { return dienst().warten(0.0); }));
  EXPECT_EQ(c->config().get("asr_profile", ""), "legacy");

  Q_EMIT bruecke().pelkoUpgradeRequested();
  ASSERT_TRUE(bis([&] { return zustand() == "ready"; }));
  EXPECT_EQ(c->config().get("asr_profile", ""), "full_v3");

  ASSERT_TRUE(dienst().warten(60.0));
  ASSERT_TRUE(dienst().info().can_rollback);
  Q_EMIT bruecke().pelkoUpgradeRollbackRequested();
  ASSERT_TRUE(bis([&] { return dienst().warten(0.0) && zustand() == "ready"; }));
  EXPECT_EQ(c->config().get("asr_profile", ""), "legacy");
}

}  // namespace
}  // namespace quorvel::start::testing_ctl
