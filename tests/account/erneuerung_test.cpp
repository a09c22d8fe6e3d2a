#include "account/erneuerung.h"

#include <gtest/gtest.h>

#include <thread>

#include "account/geraete_fingerabdruck.h"
#include "account/kontoablage.h"
#include "account/zustand_intern.h"
#include "sitzung_fixture.h"

namespace quorvel::account {
namespace {

using testing::FakeKontoServer;

const std::string NACHFOLGER(43, 'N');

class ErneuerungTest : public testing::SitzungTest {
 protected:
  // anna's session as stored here and as the server knows it.
  AccountState anmelden(const std::string& refresh_next = "") {
    AccountState st = sitzung("anna", -60);
    st.refresh_next = refresh_next;
    save_state(st);
    fake.sitzung("r-anna", "u-anna", "s-anna", "anna@example.org");
    return st;
  }
  double wartezeit() const { return _rueckhalt_frist({"u-anna", "s-anna"}) - mono->seconds(); }
};

TEST_F(ErneuerungTest, DerNachfolgerLiegtAufDerPlatteBevorDieAnfrageGeht) {
  const AccountState st = anmelden();
  std::string gesehen;
  fake.bei_anfrage([&](const FakeKontoServer::Anfrage& a) {
    const auto disk = load_state_strict();
    gesehen = disk ? disk->refresh_next : "unlesbar";
    EXPECT_EQ(a.body["next_refresh"], gesehen);
  });
  const AccountState neu = refresh(st);
  ASSERT_EQ(anfragen_an("/refresh").size(), 1u);
  EXPECT_EQ(gesehen.size(), 43u);
  const Json body = anfragen_an("/refresh")[0].body;
  EXPECT_EQ(body["refresh"], "r-anna");
  EXPECT_TRUE(body.contains("app_version"));
  // A lost answer is handed again only to the session's own device.
  EXPECT_EQ(body["fingerprint"], geraete_schutz::machine_fingerprint());
  // The server rotated to exactly the proposed successor.
  EXPECT_EQ(neu.refresh_token, gesehen);
  EXPECT_EQ(neu.refresh_next, "");
  EXPECT_EQ(fake.aktuelles_refresh("s-anna"), gesehen);
  EXPECT_EQ(neu, load_state());
  EXPECT_EQ(zeilen_mit("Erneuerung geglueckt"), 1);
  EXPECT_LE(wartezeit(), 0.0);
}

TEST_F(ErneuerungTest, EinGespeicherterNachfolgerWirdErneutAngeboten) {
  for (const std::string& alt : {NACHFOLGER, std::string(42, 'N'), std::string(44, 'N'),
                                 std::string(42, 'N') + "=", std::string("r-anna")}) {
    anmelden(alt);
    fake.skript("/refresh", {FakeKontoServer::json(503, {{"retry_after", 1}})});
    refresh(load_state());
    const std::string gesendet = anfragen_an("/refresh").back().body["next_refresh"];
    EXPECT_EQ(gesendet == alt, alt == NACHFOLGER) << alt;
    EXPECT_EQ(gesendet.size(), 43u);
    _clear_session_backoff();
  }
}

struct Ausgang {
  const char* name;
  bool nachfolger_vorher;
  std::vector<FakeKontoServer::Skript> antworten;
  bool verdacht;
  std::size_t anfragen;
  bool verworfen;
  bool angemeldet;
  double warte;  // the back-off afterwards; 0: none
};

class AusgangTest : public ErneuerungTest, public ::testing::WithParamInterface<Ausgang> {};

TEST_P(AusgangTest, AntwortenDesServers) {
  const Ausgang& f = GetParam();
  const AccountState st = anmelden(f.nachfolger_vorher ? NACHFOLGER : "");
  if (f.nachfolger_vorher) fake.sitzung(NACHFOLGER, "u-anna", "s-anna", "anna@example.org");
  // The server's answer once failed our signature check, 100 s ago: the
  // brake is off, the suspicion fresh.
  if (f.verdacht) _sig_defekt_seit.store(wand.load() - 100.0);
  fake.skript("/refresh", f.antworten);
  const AccountState neu = refresh(st);
  const auto gesendet = anfragen_an("/refresh");
  EXPECT_EQ(gesendet.size(), f.anfragen);
  EXPECT_EQ(load_state().session_rejected, f.verworfen);
  EXPECT_EQ(neu.is_logged_in(), f.angemeldet);
  EXPECT_DOUBLE_EQ(std::max(0.0, wartezeit()), f.warte);
  if (f.verdacht) {
    EXPECT_EQ(zeilen_mit("401 nach Signaturfehler - Sitzung NICHT verworfen (Verdacht liegt bei der eigenen Pruefung)"),
              1);
  }
  if (f.nachfolger_vorher) {
    // The stored successor became the refresh token before the second
    // request, which proposes a new one.
    ASSERT_EQ(gesendet.size(), 2u);
    EXPECT_EQ(gesendet[1].body["refresh"], NACHFOLGER);
    EXPECT_NE(gesendet[1].body["next_refresh"], NACHFOLGER);
    EXPECT_EQ(neu.refresh_token, gesendet[1].body["next_refresh"]);
  } else if (gesendet.size() == 2) {
    EXPECT_EQ(gesendet[1].body, gesendet[0].body);
  }
}

const Json UNGUELTIG = {{"code", "session_invalid"}};

INSTANTIATE_TEST_SUITE_P(
    Faelle, AusgangTest,
    ::testing::Values(
        Ausgang{"ZweimalMitCodeVerworfen", false,
                {FakeKontoServer::json(401, UNGUELTIG), FakeKontoServer::json(401, {{"code", "x"}})}, false, 2, true,
                false, 0.0},
        Ausgang{"EinmalOhneCodeBleibt", false,
                {FakeKontoServer::json(401, Json::object()), FakeKontoServer::json(401, UNGUELTIG)}, false, 2, false,
                true, 30.0},
        Ausgang{"UnterFrischemVerdachtBleibt", false,
                {FakeKontoServer::json(401, UNGUELTIG), FakeKontoServer::json(401, UNGUELTIG)}, true, 2, false, true,
                30.0},
        Ausgang{"UngueltigMitGespeichertemNachfolger", true, {FakeKontoServer::json(401, UNGUELTIG)}, false, 2,
                false, true, 0.0},
        Ausgang{"ZweiterVersuchGlueckt", false, {FakeKontoServer::json(401, Json::object())}, false, 2, false, true,
                0.0},
        Ausgang{"ServerfehlerMitHinweis", false, {FakeKontoServer::json(500, {{"retry_after", 120}})}, false, 1,
                false, true, 120.0},
        Ausgang{"ZuVieleAnfragen", false, {FakeKontoServer::json(429, Json::object())}, false, 1, false, true, 60.0},
        Ausgang{"ErfolgOhneToken", false, {FakeKontoServer::json(200, Json::object())}, false, 1, false, true, 30.0},
        Ausgang{"VerbindungBricht", false, {FakeKontoServer::abbruch()}, false, 1, false, true, 30.0}),
    testing::NachName());

TEST_F(ErneuerungTest, EinAndererSchreiberHatGedreht) {
  const AccountState st = anmelden();
  const AccountState gedreht = [&] {
    AccountState g = sitzung("anna");
    g.refresh_token = "r-anna-anderswo";
    return g;
  }();
  fake.skript("/refresh", {FakeKontoServer::json(401, UNGUELTIG)});
  fake.bei_anfrage([&](const FakeKontoServer::Anfrage&) { save_state(gedreht); });
  EXPECT_EQ(refresh(st), gedreht);
  EXPECT_EQ(anfragen_an("/refresh").size(), 1u);
  EXPECT_FALSE(load_state().session_rejected);
}

TEST_F(ErneuerungTest, VerworfeneSitzungSchicktNichtsMehr) {
  const AccountState st = anmelden();
  fake.skript("/refresh", {FakeKontoServer::json(401, UNGUELTIG), FakeKontoServer::json(401, UNGUELTIG)});
  const AccountState verworfen = refresh(st);
  EXPECT_EQ(refresh(verworfen), load_state());
  EXPECT_EQ(anfragen_an("/refresh").size(), 2u);
}

TEST_F(ErneuerungTest, AbmeldungWaehrendDerAnfrageVerwirftDieAntwort) {
  const AccountState st = anmelden();
  fake.skript("/refresh", {FakeKontoServer::langsam(FakeKontoServer::json(
                              200, {{"access", fake.ring().zugang("u-anna", "s-anna", wand.load() + 3600)},
                                    {"refresh", "r-spaet"}}))});
  AccountState ergebnis;
  std::thread t([&] { ergebnis = refresh(st); });
  ASSERT_TRUE(fake.warte_auf(1));
  {
    // What a sign-out does to the state the refresh sees.
    const std::lock_guard lock(intern::state_lock());
    ASSERT_TRUE(kontoablage::entfernen(datei()));
    _state_generation.fetch_add(1);
  }
  fake.loslassen();
  t.join();
  EXPECT_EQ(ergebnis, AccountState{});
  EXPECT_FALSE(load_state().is_logged_in());
  EXPECT_LE(wartezeit(), 0.0);
}

TEST_F(ErneuerungTest, ZweiGleichzeitigeErneuerungenUeberlappenNie) {
  const AccountState st = anmelden();
  AccountState a, b;
  std::thread t1([&] { a = refresh(st); });
  std::thread t2([&] { b = refresh(st); });
  t1.join();
  t2.join();
  const auto gesendet = anfragen_an("/refresh");
  ASSERT_EQ(gesendet.size(), 2u);
  // The second sends what the first stored, never the rotated token again.
  EXPECT_EQ(gesendet[1].body["refresh"], gesendet[0].body["next_refresh"]);
  EXPECT_TRUE(load_state().is_logged_in());
}

TEST_F(ErneuerungTest, CommitSchreibtNurFehlerfelderInEinenUnveraendertenZustand) {
  const AccountState st = anmelden();
  const Identitaet id = session_identity(st);
  const auto gen = _state_generation.load();
  const auto stand = intern::schreibstand();
  // Nothing deciding changed: no write.
  AccountState gleich = st;
  gleich.message = "neu";
  gleich.access_exp += 5;
  EXPECT_EQ(_commit_refresh_result(st, gleich, id, gen), st);
  EXPECT_EQ(intern::schreibstand(), stand);
  // A status to show goes in.
  AccountState fehler = st;
  fehler.status = "error";
  fehler.message = "weg";
  const AccountState gespeichert = _commit_refresh_result(st, fehler, id, gen);
  EXPECT_EQ(gespeichert.status, "error");
  EXPECT_EQ(gespeichert.message, "weg");
  EXPECT_EQ(load_state(), gespeichert);
  // Another generation: what is on disk.
  EXPECT_EQ(_commit_refresh_result(st, fehler, id, gen + 1), load_state());
}

}  // namespace
}  // namespace quorvel::account
