// The account page's devices over the real bridge and the fake account
// server: the list as the page shows it, signing out one device, and
// signing out every other device at once.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSignalSpy>

#include <chrono>
#include <string>

#include "../account/konto_ops_fixture.h"
#include "account/konto_stand.h"
#include "app/fenster/hauptbruecke.h"
#include "app_test_support.h"
#include "core/config.h"
#include "warten.h"

namespace quorvel::start {
namespace {

using account::Json;
// Compared without regard to key order.
using Wert = nlohmann::json;

class BrueckeGeraete : public testing::AngemeldetOpsTest {
 protected:
  void SetUp() override {
    AngemeldetOpsTest::SetUp();
    testing::widget_app();
    b.set_config(&cfg);
  }
  void TearDown() override {
    b.arbeit_beenden(std::chrono::seconds(10));
    AngemeldetOpsTest::TearDown();
  }
  // Every worker has ended and what it posted is applied.
  void ruhig() { ASSERT_TRUE(testing::ruhig_bis([&] { return b.arbeit_laufend(); })); }
  static Wert json(const QVariant& wert) { return Wert::parse(QJsonDocument::fromVariant(wert).toJson().toStdString()); }
  Wert geraete() const { return json(b.accountDevices()); }
  Wert andere() const { return json(b.othersSignOutState()); }
  static Json liste(Json devices) { return Json{{"devices", std::move(devices)}, {"current", "s-anna"}}; }

  config::Config cfg;
  fenster::Hauptbruecke b;
};

TEST_F(BrueckeGeraete, TheListShowsEachEntryAsThePageNeedsItAndABadTimeStampKeepsTheOldOne) {
  skript("/devices", {{200, liste({{{"id", "s-anna"}, {"device_name", "Laptop"}, {"last_seen_at", "1700"}, {"created_at", 5}},
                                   {{"id", "s2"}, {"device_name", ""}, {"last_seen_at", nullptr}, {"created_at", ""}},
                                   Json::object()})},
                      {200, liste({{{"id", "s3"}, {"last_seen_at", "gestern"}}})}});
  QSignalSpy geaendert(&b, &fenster::Hauptbruecke::accountChanged);
  b.refreshDevices();
  ruhig();
  const Wert erwartet = Wert::array(
      {{{"id", "s-anna"}, {"name", "Laptop"}, {"current", true}, {"lastSeenAt", 1700}, {"createdAt", 5}},
       {{"id", "s2"}, {"name", "s2"}, {"current", false}, {"lastSeenAt", 0}, {"createdAt", 0}},
       {{"id", ""}, {"name", b.satz("account.device").toStdString()}, {"current", false}, {"lastSeenAt", 0}, {"createdAt", 0}}});
  EXPECT_EQ(geraete(), erwartet);
  EXPECT_GE(geaendert.count(), 1);

  b.refreshDevices();
  ruhig();
  EXPECT_EQ(anfragen_an("/devices").size(), 2u);
  EXPECT_EQ(geraete(), erwartet) << "an unreadable time stamp keeps the list shown";
}

TEST_F(BrueckeGeraete, SignedOutTheListEmptiesAtOnceWithoutARequest) {
  skript("/devices", {{200, liste({{{"id", "s-anna"}}})}});
  b.refreshDevices();
  ruhig();
  ASSERT_EQ(geraete().size(), 1u);
  account::save_state(account::AccountState{});
  QSignalSpy geaendert(&b, &fenster::Hauptbruecke::accountChanged);
  b.refreshDevices();
  EXPECT_EQ(geaendert.count(), 1);
  EXPECT_EQ(geraete(), Wert::array());
  ruhig();
  EXPECT_EQ(anfragen_an("/devices").size(), 1u);
  b.signOutOtherDevices();
  EXPECT_EQ(andere(), (Wert{{"phase", "fehler"}, {"code", "nicht_angemeldet"}}));
  EXPECT_TRUE(anfragen_an("/konto/abmelden").empty());
}

TEST_F(BrueckeGeraete, SigningOutOneDeviceShowsTheNewListAndAFailureAnEmptyOne) {
  skript("/devices", {{200, liste({{{"id", "s-anna"}}})}});
  b.revokeDevice("s2");
  ruhig();
  ASSERT_EQ(anfragen_an("/devices/s2/revoke").size(), 1u);
  EXPECT_EQ(geraete().size(), 1u);

  account::setze_basis(ohne_server());
  b.revokeDevice("s-anna");
  ruhig();
  EXPECT_EQ(geraete(), Wert::array()) << "no network: an empty list, not an error";
}

TEST_F(BrueckeGeraete, EveryOtherDeviceSignsOutOnceAtATimeAndTheResultComesWithTheNewList) {
  skript("/konto/abmelden", {{200, {{"abgemeldet", 3}}}, {200, Json::object()}, {403, {{"code", "reauth_noetig"}}}});
  skript("/devices", {{200, liste({{{"id", "s-anna"}}})}, {200, liste({{{"id", "s-anna"}}})}, {200, liste({{{"id", "s-anna"}}})}});
  QSignalSpy zustand(&b, &fenster::Hauptbruecke::othersSignOutChanged);
  b.signOutOtherDevices();
  EXPECT_EQ(andere(), (Wert{{"phase", "busy"}}));
  b.signOutOtherDevices();
  ruhig();
  ASSERT_EQ(anfragen_an("/konto/abmelden").size(), 1u) << "a second press while busy starts nothing";
  EXPECT_EQ(bodies("/konto/abmelden")[0], (Json{{"ausser_hier", true}})) << "this computer stays signed in";
  EXPECT_EQ(andere(), (Wert{{"phase", "ok"}, {"n", 3}}));
  EXPECT_EQ(geraete().size(), 1u);

  b.signOutOtherDevices();
  ruhig();
  EXPECT_EQ(andere(), (Wert{{"phase", "ok"}, {"n", 0}})) << "no count given: 0";

  b.signOutOtherDevices();
  ruhig();
  EXPECT_EQ(andere(), (Wert{{"phase", "fehler"}, {"code", "reauth_noetig"}}));
  EXPECT_GE(zustand.count(), 6) << "busy and the result, each time";
}

}  // namespace
}  // namespace quorvel::start
