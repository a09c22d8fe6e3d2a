#include "account/geraete_liste.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "account/erneuerung.h"
#include "account/konstanten.h"
#include "account/zustand_intern.h"
#include "konto_ops_fixture.h"

namespace quorvel::testing {
namespace {

using account::Json;

class GeraeteListe : public KontoOpsTest {
 protected:
  void SetUp() override {
    KontoOpsTest::SetUp();
    anna = anmelden("anna");
  }
  account::AccountState anna;
};

TEST_F(GeraeteListe, TheAskingSessionIsMarkedByTheTextOfItsIdAndEveryOtherKeyStays) {
  skript("/devices", {{200,
                       {{"devices", {{{"id", 7}, {"device_name", "PC"}}, {{"id", "8"}, {"device_name", "Laptop"}}}},
                        {"current", "7"}}},
                      {200, {{"devices", {{{"id", "a"}}, {{"device_name", "ohne id"}}, {{"id", ""}}}}}}});
  EXPECT_EQ(account::list_devices(anna), (Json{{{"id", 7}, {"device_name", "PC"}, {"current", true}},
                                               {{"id", "8"}, {"device_name", "Laptop"}, {"current", false}}}));
  EXPECT_EQ(account::list_devices(std::nullopt), (Json{{{"id", "a"}, {"current", false}},
                                                       {{"device_name", "ohne id"}, {"current", true}},
                                                       {{"id", ""}, {"current", true}}}));
  const auto anfragen = fake.anfragen();
  ASSERT_EQ(anfragen.size(), 2U);
  EXPECT_EQ(anfragen[0].authorization, "Bearer " + anna.access_token);
}

TEST_F(GeraeteListe, ARefusedTokenIsTriedOnceMoreAtOnceWithTheSessionLookedAtAgain) {
  skript("/devices", {{401}, {200, {{"devices", {{{"id", "s"}}}}, {"current", "s"}}}});
  // Another thread renews the token while the first request runs.
  account::AccountState erneuert = anna;
  erneuert.access_token = server.token({{"sub", "u-anna"}, {"sid", "s-anna"}, {"exp", wand.load() + 7200}});
  erneuert.access_exp = wand.load() + 7200;
  fake.bei_anfrage([&](const FakeKontoServer::Anfrage&) { account::save_state(erneuert); });
  const double vorher = mono->seconds();
  EXPECT_EQ(account::list_devices(anna), (Json{{{"id", "s"}, {"current", true}}}));
  fake.bei_anfrage({});
  const auto anfragen = anfragen_an("/devices");
  ASSERT_EQ(anfragen.size(), 2U);
  EXPECT_EQ(anfragen[0].authorization, "Bearer " + anna.access_token);
  EXPECT_EQ(anfragen[1].authorization, "Bearer " + erneuert.access_token);
  EXPECT_EQ(mono->seconds(), vorher);
}

TEST_F(GeraeteListe, TwoAnswersThatAreNoListOfDevicesGiveAnEmptyList) {
  skript("/devices", {{200, {{"devices", {1, 2}}}}, {200, {{"devices", "PC"}}}});
  EXPECT_EQ(account::list_devices(anna), Json::array());
  EXPECT_EQ(bodies("/devices").size(), 2U);
}

TEST_F(GeraeteListe, RevokeTakesTheIdAsOnePathSegmentAndIsNotRepeated) {
  // The server reads the segment decoded: "?" in the path, no query.
  skript("/devices/a/b c?/revoke", {{200}});
  skript("/devices/s-9/revoke", {{404}});
  EXPECT_TRUE(account::revoke_device(anna, "a/b c?"));
  EXPECT_FALSE(account::revoke_device(std::nullopt, "s-9"));
  const auto anfragen = fake.anfragen();
  ASSERT_EQ(anfragen.size(), 2U);
  EXPECT_EQ(anfragen[0].pfad, "/devices/a/b c?/revoke");
  EXPECT_EQ(anfragen[0].anfrage, "");
  EXPECT_EQ(anfragen[1].body, Json::object());
}

TEST_F(GeraeteListe, WhileRefreshesAreHeldBackAnExpiredTokenIsNotSentAndTheDeletionWaits) {
  const account::AccountState abgelaufen = [&] {
    account::save_state(sitzung("bert", -10));
    return account::load_state();
  }();
  {
    const std::lock_guard lock(account::intern::state_lock());
    account::_refresh_failure(account::session_identity(abgelaufen));
  }
  EXPECT_EQ(account::delete_account(), (Json{{"ok", false}, {"code", "drossel"}, {"retry_after", 30}}));
  EXPECT_TRUE(fake.anfragen().empty());
}

struct Loeschung {
  const char* name;
  int status;
  const char* antwort;
  const char* ergebnis;
};

class KontoLoeschen : public GeraeteListe, public ::testing::WithParamInterface<Loeschung> {};

TEST_P(KontoLoeschen, AnswersBecomeTheRecordTheCallerShows) {
  const Loeschung& l = GetParam();
  skript("/account/delete", {{l.status, Json::parse(l.antwort)}});
  EXPECT_EQ(account::delete_account(), Json::parse(l.ergebnis));
  EXPECT_EQ(account::load_state(), anna);
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, KontoLoeschen,
    ::testing::Values(
        Loeschung{
            "Geloescht", 200, R"({"ok":true,"mail_sent":true})",
            R"({"ok":true,"vorgemerkt":false,"faellig_at":0,"pending":false,"mail":true,"code":"","retry_after":0})"},
        Loeschung{
            "WolkeNochOffen", 202, R"({"ok":true})",
            R"({"ok":true,"vorgemerkt":false,"faellig_at":0,"pending":true,"mail":false,"code":"","retry_after":0})"},
        Loeschung{
            "Vorgemerkt", 200, R"({"ok":true,"loeschung":{"widerrufbar_bis":1800000000.7,"faellig_at":5}})",
            R"({"ok":true,"vorgemerkt":true,"faellig_at":1800000000,"pending":false,"mail":false,"code":"","retry_after":0})"},
        Loeschung{
            "VorgemerktAlsText", 200, R"({"ok":true,"loeschung":{"faellig_at":" 1.8e9 "}})",
            R"({"ok":true,"vorgemerkt":true,"faellig_at":1800000000,"pending":false,"mail":false,"code":"","retry_after":0})"},
        Loeschung{
            "FristKeineZahl", 200, R"({"ok":true,"loeschung":{"widerrufbar_bis":"bald"}})",
            R"({"ok":true,"vorgemerkt":false,"faellig_at":0,"pending":false,"mail":false,"code":"","retry_after":0})"},
        Loeschung{"OkFehlt", 200, R"({})", R"({"ok":false,"code":"server","retry_after":0})"},
        Loeschung{"OkAlsText", 200, R"({"ok":"true"})", R"({"ok":false,"code":"server","retry_after":0})"},
        Loeschung{"OkAlsZahl", 202, R"({"ok":1})", R"({"ok":false,"code":"server","retry_after":0})"},
        Loeschung{"Gedrosselt", 429, R"({"retry_after":"30"})", R"({"ok":false,"code":"drossel","retry_after":30})"},
        Loeschung{"Abgelaufen", 401, R"({"retry_after":-4})", R"({"ok":false,"code":"sitzung","retry_after":0})"},
        Loeschung{"Serverfehler", 500, R"({"retry_after":"NaN"})", R"({"ok":false,"code":"server","retry_after":0})"}),
    NachName());

TEST_F(GeraeteListe, DeletingWithoutOrWithAnotherSessionOrWithoutNetworkSendsNothing) {
  account::setze_basis(ohne_server());
  EXPECT_EQ(account::delete_account(), (Json{{"ok", false}, {"code", "netz"}, {"retry_after", 0}}));
  account::setze_basis(fake.basis());
  // Bound to a session that is not the stored one: refused locally.
  account::_auth_request_owner().binding = account::AuthBinding{{"u-bert", "s-bert"}, std::nullopt};
  const Json fremd = account::delete_account();
  account::_auth_request_owner().binding.reset();
  EXPECT_EQ(fremd, (Json{{"ok", false}, {"code", "sitzung"}, {"retry_after", 0}}));
  account::AccountState abgelehnt = anna;
  abgelehnt.session_rejected = true;
  account::save_state(abgelehnt);
  EXPECT_EQ(account::delete_account(), (Json{{"ok", false}, {"code", "sitzung"}, {"retry_after", 0}}));
  account::save_state(account::AccountState{});
  EXPECT_EQ(account::delete_account(), (Json{{"ok", false}, {"code", "sitzung"}, {"retry_after", 0}}));
  EXPECT_TRUE(fake.anfragen().empty());
}

}  // namespace
}  // namespace quorvel::testing
