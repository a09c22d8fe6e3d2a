#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../account/konto_fixture.h"
#include "account/legal_acceptance.h"
#include "account/rechtsstand_sperre.h"
#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/nachbarn.h"
#include "app/verdrahtung/zeitgeber.h"
#include "app_test_support.h"
#include "core/config.h"
#include "fake_server/konto_server.h"
#include "platform/clock.h"
#include "records/leaderboard.h"
#include "records/stats.h"
#include "versetzte_uhr.h"
#include "warten.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// The bridge's timers on a virtual clock; the ranking's wall and monotonic
// time (brake, pace, spacing) jump forward with the test while its waits
// stay real. The battle and week requests are counted and answered as set.
class BrueckeBattle : public testing::KontoTest {
 protected:
  void SetUp() override {
    KontoTest::SetUp();
    testing::widget_app();
    config::config_path_neu_bestimmen();
    verdrahtung::nachbarn::zuruecksetzen();
    stats::_test_zuruecksetzen();
    account::rechtsstand_sperre::setze_uhr(zeit);
    account::rechtsstand_sperre::freigeben();
    zeit->vergehen(1s);
    cfg = std::make_unique<config::Config>();
    b = std::make_unique<fenster::Hauptbruecke>();
    b->set_config(cfg.get());
    b->set_zeitgeber(std::shared_ptr<verdrahtung::Zeitgeber>(verdrahtung::uhr_zeitgeber(takt)));
    b->set_rangliste_quellen({.uhr = zeit,
                              .token = [] { return std::string("tok"); },
                              .abrufen = [this](const std::string&, const std::string&, double) {
                                ++wochen;
                                return leaderboard::Ergebnis(Json{{"top", Json::array()}, {"you", {{"rank", 4}}}});
                              }});
    b->set_battle_quellen(
        [this](const std::string& token, double timeout) {
          EXPECT_EQ(token, "tok");
          EXPECT_EQ(timeout, 6.0);
          ++battles;
          std::lock_guard lock(m);
          if (verweigern) account::rechtsstand_sperre::melden();
          return antwort;
        },
        [this] {
          ++meldungen;
          return onboarded_ok.load();
        });
  }
  // The search and the actions answer from `aufrufe_antwort` and are
  // recorded with their arguments.
  void aufrufe_aufzeichnen() {
    b->set_battle_aufruf([this](const std::string& art, const Json& args, const std::string& token, double) {
      EXPECT_EQ(token, "tok");
      std::lock_guard lock(m);
      aufrufe.push_back(Json{{"art", art}, {"args", args}});
      return aufrufe_antwort;
    });
  }
  std::vector<Json> gesehen() {
    std::lock_guard lock(m);
    return aufrufe;
  }
  void TearDown() override {
    b.reset();
    leaderboard::setze_server({});
    account::rechtsstand_sperre::freigeben();
    account::rechtsstand_sperre::setze_uhr({});
    stats::_test_zuruecksetzen();
    verdrahtung::nachbarn::zuruecksetzen();
    KontoTest::TearDown();
  }

  std::string legal_proof(const std::string& name) const {
    using namespace account::legal_acceptance;
    return server.token({{"purpose", "legal-proof"},
                         {"sub", "u-" + name},
                         {"accepted_at", 1766000000},
                         {"terms_version", TERMS_VERSION},
                         {"privacy_version", PRIVACY_VERSION},
                         {"terms_sha256", DOCUMENT_HASH_PAIRS().front().first},
                         {"privacy_sha256", DOCUMENT_HASH_PAIRS().front().second}});
  }
  void anmelden(bool zugestimmt = true) {
    auto st = angemeldet("anna");
    if (zugestimmt) st.legal_proof = legal_proof("anna");
    account::save_state(st);
  }
  void setze(leaderboard::Ergebnis neu) {
    std::lock_guard lock(m);
    antwort = std::move(neu);
  }
  // Every worker has ended and what it posted is applied; a result that
  // starts a further worker (an answer fetching the battle) is waited for too.
  void ruhig() {
    ASSERT_TRUE(testing::ruhig_bis([&] { return b->arbeit_laufend(); }));
  }
  void vergeht(std::chrono::seconds s) {
    zeit->vergehen(s);
    takt->advance(s);
  }

  std::shared_ptr<testing::VersetzteUhr> zeit = std::make_shared<testing::VersetzteUhr>();
  std::shared_ptr<platform::VirtualClock> takt = std::make_shared<platform::VirtualClock>();
  std::unique_ptr<config::Config> cfg;
  std::unique_ptr<fenster::Hauptbruecke> b;
  std::atomic<int> battles{0};
  std::atomic<int> wochen{0};
  std::atomic<int> meldungen{0};
  std::atomic<bool> onboarded_ok{false};
  std::mutex m;
  bool verweigern = false;
  std::vector<Json> aufrufe;
  leaderboard::Ergebnis aufrufe_antwort = Json::object();
  leaderboard::Ergebnis antwort = Json{{"g", {{"h", "bo"}, {"c", "at"}, {"w", "40"}}}, {"grund", ""}};
};

TEST_F(BrueckeBattle, TheBrakeTheGuestAndTheRateLimitAdmitAndKeepAsTheyShould) {
  anmelden();
  QSignalSpy geaendert(b.get(), &fenster::Hauptbruecke::battleChanged);
  QSignalSpy gegner(b.get(), &fenster::Hauptbruecke::duellGegnerChanged);
  b->battleHolen();
  ruhig();
  ASSERT_EQ(battles, 1);
  EXPECT_EQ(geaendert.count(), 1);
  EXPECT_EQ(gegner.count(), 1);
  EXPECT_EQ(b->battle_antwort().value("grund", Json()), "");
  EXPECT_NEAR(b->_get_battle_stand(), zeit->wall_seconds(), 5.0);
  EXPECT_EQ(b->_get_lb_duell_gegner().toMap(),
            (QVariantMap{{"handle", "bo"}, {"country", "at"}, {"words", 40LL}}));

  // 59 s later the brake holds; forced, it asks again.
  vergeht(59s);
  b->battleHolen();
  ruhig();
  EXPECT_EQ(battles, 1);
  // A rate limit and an answer that is no object keep the stored battle.
  const double stand = b->_get_battle_stand();
  for (const leaderboard::Ergebnis& e :
       {leaderboard::Ergebnis(leaderboard::RATE_LIMITED), leaderboard::Ergebnis(Json::array({1})),
        leaderboard::Ergebnis()}) {
    setze(e);
    vergeht(1s);
    b->battleHolen(true);
    ruhig();
  }
  EXPECT_EQ(battles, 4);
  EXPECT_EQ(geaendert.count(), 1);
  EXPECT_EQ(b->_get_battle_stand(), stand);
  EXPECT_EQ(b->_get_battle_rechtsstand(), "");

  // A guest takes the brake's time but asks nothing.
  auto gast = angemeldet("gast");
  gast.access_token = server.token({{"sub", "u-gast"}, {"sid", "s-gast"}, {"gast", true},
                                    {"exp", testing::jetzt_s() + 3600}});
  gast.legal_proof = legal_proof("gast");
  account::save_state(gast);
  vergeht(61s);
  b->battleHolen();
  ruhig();
  EXPECT_EQ(battles, 4);
  EXPECT_NEAR(b->battle_last_fetch(), zeit->wall_seconds(), 5.0) << "61 s after the last one";
}

TEST_F(BrueckeBattle, TheTimerPacesByTheAnswerAndTheOpenPageFetchesNoBattle) {
  anmelden();
  setze(Json{{"l", nullptr}, {"an", Json::array()}, {"aus", ""}});
  // The first tick is forced: the week rank and the battle at once.
  b->duell_starten();
  ruhig();
  EXPECT_EQ(wochen, 1);
  EXPECT_EQ(battles, 1);
  EXPECT_EQ(b->duell_takt_ms(), 240000) << "an empty run and no challenges keep the slow pace";

  // 234 s after the admitted fetch a tick fetches no battle; at 235 s it does.
  vergeht(234s);
  b->_duell_takt();
  ruhig();
  EXPECT_EQ(battles, 1);
  vergeht(1s);
  setze(Json{{"an", Json::array({{{"id", 7}}})}});
  b->_duell_takt();
  ruhig();
  EXPECT_EQ(battles, 2);
  EXPECT_EQ(b->duell_takt_ms(), 130000) << "an incoming challenge";

  // The fast timer itself ticks; 125 s have passed, so it fetches.
  setze(Json{{"l", Json::object()}, {"an", Json::array()}});
  vergeht(130s);
  ruhig();
  EXPECT_EQ(battles, 3);
  EXPECT_EQ(b->duell_takt_ms(), 240000) << "neither a run nor a challenge";

  // While the page shows, a tick asks for the week only; a dictation
  // fetches the battle, past the brake.
  b->battleSeiteOffen(true);
  const int woche = wochen;
  vergeht(301s);
  b->_duell_takt();
  ruhig();
  EXPECT_EQ(battles, 3);
  EXPECT_EQ(wochen, woche + 1);
  b->battleNachDiktat();
  ruhig();
  EXPECT_EQ(battles, 4);
  b->battleSeiteOffen(false);
  b->battleNachDiktat();
  ruhig();
  EXPECT_EQ(battles, 4);
}

TEST_F(BrueckeBattle, TheLegalStateClosesTheBattleAndItsClearingFetchesOnce) {
  anmelden(false);
  QSignalSpy recht(b.get(), &fenster::Hauptbruecke::battleRechtsstandChanged);
  EXPECT_EQ(b->_get_battle_rechtsstand(), "annehmen");
  b->battleHolen(true);
  ruhig();
  EXPECT_EQ(battles, 0) << "closed paths send nothing";

  b->rechtsstandGeaendert();
  ruhig();
  EXPECT_EQ(recht.count(), 1);
  EXPECT_EQ(battles, 0) << "a reason appearing fetches nothing";
  b->rechtsstandGeaendert();
  EXPECT_EQ(recht.count(), 1) << "unchanged";

  anmelden(true);
  b->rechtsstandGeaendert();
  ruhig();
  EXPECT_EQ(recht.count(), 2);
  EXPECT_EQ(battles, 1) << "the paths opened: one forced fetch";

  // The server demands the acceptance: the pages learn it, the next fetch
  // stops at the legal state.
  {
    std::lock_guard lock(m);
    verweigern = true;
    antwort = leaderboard::Ergebnis();
  }
  b->battleHolen(true);
  ruhig();
  EXPECT_EQ(battles, 2);
  EXPECT_EQ(recht.count(), 3);
  EXPECT_EQ(b->_get_battle_rechtsstand(), "aktualisieren");
  b->battleHolen(true);
  ruhig();
  EXPECT_EQ(battles, 2);
  EXPECT_EQ(b->_get_battle_fehler(), "");
}

TEST_F(BrueckeBattle, TheOnboardingNoticeIsSentAgainOnceAMinuteUntilConfirmed) {
  cfg->set("onboarded_server_offen", true);
  // Without an account an attempt takes its spacing but sends nothing.
  b->rechtsstandGeaendert();
  ruhig();
  EXPECT_EQ(meldungen, 0);
  anmelden();
  vergeht(30s);
  b->rechtsstandGeaendert();
  ruhig();
  EXPECT_EQ(meldungen, 0) << "within 60 s of the last attempt";

  vergeht(31s);
  b->rechtsstandGeaendert();
  ruhig();
  EXPECT_EQ(meldungen, 1);
  EXPECT_EQ(cfg->get("onboarded_server_offen", false), true) << "refused: stays open";

  onboarded_ok = true;
  vergeht(60s);
  b->rechtsstandGeaendert();
  ruhig();
  EXPECT_EQ(meldungen, 2);
  EXPECT_EQ(cfg->get("onboarded_server_offen", true), false);
  vergeht(61s);
  b->rechtsstandGeaendert();
  ruhig();
  EXPECT_EQ(meldungen, 2);
}

TEST_F(BrueckeBattle, TheOpponentIsNeverTheUserAndCodesBecomeSentences) {
  cfg->set("lb_handle", "Anna");
  b->_apply_battle(Json{{"g", {{"h", "  aNNa "}, {"w", 5}}}});
  EXPECT_TRUE(b->_battle_gegner().empty());
  EXPECT_TRUE(b->_get_lb_duell_gegner().toMap().isEmpty());
  b->_apply_battle(Json{{"g", {{"h", ""}, {"w", 5}}}});
  EXPECT_EQ(b->_battle_gegner(), (Json{{"h", ""}, {"w", 5}}));
  EXPECT_TRUE(b->_get_lb_duell_gegner().toMap().isEmpty()) << "no name, no tile opponent";
  b->_apply_battle(Json{{"g", "bo"}});
  EXPECT_TRUE(b->_battle_gegner().empty());

  EXPECT_EQ(b->_battle_fehlertext(nullptr), "");
  EXPECT_EQ(b->_battle_fehlertext("   "), "");
  EXPECT_TRUE(b->_battle_fehlertext("Kein-Code!").contains("[K-900]"));
}

// The all-time backlog is reported from 25 words, signed in, for "gesamt"
// only and at most every 120 s.
TEST_F(BrueckeBattle, TheBacklogIsReportedForTheAllTimeTotalOnly) {
  stats::get()->record(1000, 60.0);
  ASSERT_EQ(stats::get()->total_words(), 1000);
  QSignalSpy rueckstand(b.get(), &fenster::Hauptbruecke::lbRueckstand);
  b->_melde_rueckstand("gesamt", 900);
  EXPECT_EQ(rueckstand.count(), 0) << "signed out";
  anmelden();
  b->_melde_rueckstand("woche", 0);
  b->_melde_rueckstand("gesamt", 980);
  EXPECT_EQ(rueckstand.count(), 0) << "another period; 20 words";
  b->_melde_rueckstand("gesamt", 970);
  ASSERT_EQ(rueckstand.count(), 1);
  EXPECT_EQ(rueckstand.front().front().toLongLong(), 30);
  vergeht(119s);
  b->_melde_rueckstand("gesamt", "");
  EXPECT_EQ(rueckstand.count(), 1) << "within 120 s";
  vergeht(1s);
  b->_melde_rueckstand("gesamt", "");
  ASSERT_EQ(rueckstand.count(), 2);
  EXPECT_EQ(rueckstand.back().front().toLongLong(), 1000) << "an empty service figure counts 0";
}

TEST_F(BrueckeBattle, TheSearchWaitsForAPauseAndKeepsOnlyTheCurrentText) {
  anmelden();
  aufrufe_aufzeichnen();
  QSignalSpy such(b.get(), &fenster::Hauptbruecke::battleSuchChanged);
  for (const char* kurz : {"a", " b "}) {
    b->battleSuche(kurz);
    EXPECT_FALSE(b->_get_battle_such_laeuft());
  }
  EXPECT_EQ(such.count(), 2);
  // Typing within the quiet time sends one request, for the last text.
  for (const char* q : {"ab", "abc", " abcd "}) {
    b->battleSuche(q);
    takt->advance(200ms);
  }
  EXPECT_TRUE(gesehen().empty());
  aufrufe_antwort = Json{{"t", Json::array({{{"h", "abcde"}}})}};
  takt->advance(200ms);
  ruhig();
  ASSERT_EQ(gesehen().size(), 1u);
  EXPECT_EQ(gesehen()[0], (Json{{"art", "suche"}, {"args", {{"q", " abcd "}}}})) << "sent untrimmed";
  EXPECT_FALSE(b->_get_battle_such_laeuft());
  EXPECT_EQ(b->_get_battle_such_treffer().toList().size(), 1);

  // Enter searches at once and the pending wait is gone.
  b->battleSuche("xy");
  b->battleSuche("xy", true);
  takt->advance(1s);
  ruhig();
  EXPECT_EQ(gesehen().size(), 2u);

  // An answer for an older text changes nothing; a refusal empties the hits
  // and sets the red line; a rate limit only lets the running mark fall.
  b->battleSuche("xyz");
  b->_apply_battle_suche("xy", Json{{"t", Json::array()}});
  EXPECT_EQ(b->_get_battle_such_treffer().toList().size(), 1);
  b->_apply_battle_suche("xyz", Json{{"fehler", "suche_zu_kurz"}});
  EXPECT_TRUE(b->_get_battle_such_treffer().toList().isEmpty());
  const QString rot = b->_get_battle_fehler();
  EXPECT_FALSE(rot.isEmpty());
  aufrufe_antwort = leaderboard::RATE_LIMITED;
  b->battleSuche("xyz", true);
  EXPECT_TRUE(b->_get_battle_such_laeuft());
  ruhig();
  EXPECT_FALSE(b->_get_battle_such_laeuft());
  EXPECT_EQ(b->_get_battle_fehler(), rot);
  // A `t` that is no list gives no hits and no red line.
  b->_apply_battle_suche("xyz", Json{{"t", "viele"}});
  EXPECT_TRUE(b->_get_battle_such_treffer().toList().isEmpty());
  EXPECT_EQ(b->_get_battle_fehler(), "");
}

// Every answer of an action sets the red line and fetches the battle at once;
// a legal refusal becomes the legal state, a rate limit changes nothing.
TEST_F(BrueckeBattle, EveryActionAnswerSetsTheRedLineAndFetchesTheBattle) {
  anmelden();
  aufrufe_aufzeichnen();
  QSignalSpy recht(b.get(), &fenster::Hauptbruecke::battleRechtsstandChanged);
  struct Fall {
    std::function<void()> aufruf;
    Json erwartet;
    leaderboard::Ergebnis antwort;
    bool rot;
    int fetches;
  };
  const std::vector<Fall> faelle{
      {[&] { b->battleAnfrage("bo", "woche"); }, {{"art", "anfrage"}, {"args", {{"name", "bo"}, {"dauer", "woche"}}}},
       Json{{"fehler", "schon_battle"}}, true, 1},
      {[&] { b->battleAntwort("7", false); }, {{"art", "antwort"}, {"args", {{"id", "7"}, {"ja", false}}}},
       Json::object(), false, 1},
      {[&] { b->battleZurueck("8"); }, {{"art", "zurueck"}, {"args", {{"id", "8"}}}},
       Json{{"fehler", "legal_acceptance_required"}}, false, 1},
      {[&] { b->battleAufgeben(); }, {{"art", "aufgeben"}, {"args", Json::object()}}, leaderboard::RATE_LIMITED,
       false, 0},
      {[&] { b->battleAufgeben(); }, {{"art", "aufgeben"}, {"args", Json::object()}}, Json::array(), true, 1},
  };
  for (std::size_t i = 0; i < faelle.size(); ++i) {
    const auto& f = faelle[i];
    aufrufe_antwort = f.antwort;
    const int vorher = battles;
    f.aufruf();
    ruhig();
    ASSERT_EQ(gesehen().size(), i + 1);
    EXPECT_EQ(gesehen().back(), f.erwartet) << i;
    EXPECT_EQ(battles - vorher, f.fetches) << i;
    if (f.fetches) {
      EXPECT_EQ(b->_get_battle_fehler().isEmpty(), !f.rot) << i;
    }
  }
  EXPECT_EQ(recht.count(), 1) << "the legal refusal";

  // Signed out, an action shows the sign-in sentence and sends nothing.
  account::save_state(account::AccountState{});
  b->battleAufgeben();
  ruhig();
  EXPECT_EQ(gesehen().size(), faelle.size());
  EXPECT_FALSE(b->_get_battle_fehler().isEmpty());
}

TEST_F(BrueckeBattle, TheFindableSwitchMovesAtOnceAndSendsTheCutName) {
  anmelden();
  aufrufe_aufzeichnen();
  cfg->set("lb_handle", "abcdefghijklmnopqrstuvwxy");
  setze(Json{{"f", true}});
  b->setzeBattleFindbar(true);
  EXPECT_TRUE(b->_get_battle_findbar());
  ruhig();
  ASSERT_EQ(gesehen().size(), 1u);
  EXPECT_EQ(gesehen()[0], (Json{{"art", "findbar"}, {"args", {{"name", "abcdefghijklmnopqrst"}, {"an", true}}}}));
  EXPECT_EQ(battles, 1) << "the answer fetches the battle";
  EXPECT_TRUE(b->_get_battle_findbar()) << "as the service now has it";

  // Legal terms open: the switch stays; signed out: it moves, nothing is sent.
  anmelden(false);
  b->setzeBattleFindbar(false);
  EXPECT_TRUE(b->_get_battle_findbar());
  account::save_state(account::AccountState{});
  b->setzeBattleFindbar(false);
  EXPECT_FALSE(b->_get_battle_findbar());
  ruhig();
  EXPECT_EQ(gesehen().size(), 1u);
  EXPECT_FALSE(b->_get_battle_fehler().isEmpty());
}

TEST_F(BrueckeBattle, DismissedChallengesLeaveTheOverviewAndTheTileIsASetting) {
  b->_apply_battle(Json{{"an", Json::array({{{"id", "1"}}, {{"id", 2}}})}});
  QSignalSpy geaendert(b.get(), &fenster::Hauptbruecke::battleChanged);
  b->battleAnfrageWeggeklickt("1");
  b->battleAnfrageWeggeklickt("1");
  b->battleAnfrageWeggeklickt("");
  EXPECT_EQ(geaendert.count(), 1);
  const auto ein = b->_get_battle_anfragen_ein().toList();
  ASSERT_EQ(ein.size(), 1);
  EXPECT_EQ(ein[0].toMap().value("id").toInt(), 2);
  b->battleAnfrageWeggeklickt("2");
  EXPECT_TRUE(b->_get_battle_anfragen_ein().toList().isEmpty()) << "a numeric id matches its text";

  aufrufe_aufzeichnen();
  QSignalSpy kachel(b.get(), &fenster::Hauptbruecke::battleInUebersichtChanged);
  EXPECT_FALSE(b->_get_battle_in_uebersicht());
  b->setzeBattleInUebersicht(true);
  EXPECT_TRUE(b->_get_battle_in_uebersicht());
  EXPECT_EQ(kachel.count(), 1);
  EXPECT_TRUE(gesehen().empty());
}

// The battle through the ranking client against the account server: an
// answer is stored, a rate limit keeps it, and the demand for the legal
// terms closes the battle paths.
TEST_F(BrueckeBattle, TheBattleComesFromTheAccountServer) {
  using testing::FakeKontoServer;
  FakeKontoServer konto;
  leaderboard::setze_server(konto.basis());
  b->set_battle_quellen({}, {});
  anmelden();
  konto.skript("/battle",
               {FakeKontoServer::json(200, {{"g", {{"h", "bo"}, {"w", 12}}}, {"an", nlohmann::json::array()}}),
                FakeKontoServer::json(429, {{"error", "rate_limited"}}),
                FakeKontoServer::json(403, {{"code", "legal_acceptance_required"}})});
  QSignalSpy recht(b.get(), &fenster::Hauptbruecke::battleRechtsstandChanged);
  b->battleHolen(true);
  ruhig();
  EXPECT_EQ(b->_get_lb_duell_gegner().toMap().value("words").toLongLong(), 12);
  b->battleHolen(true);
  ruhig();
  EXPECT_EQ(b->battle_antwort().value("g", Json()).value("h", ""), "bo");
  b->battleHolen(true);
  ruhig();
  EXPECT_EQ(recht.count(), 1);
  EXPECT_EQ(b->_get_battle_rechtsstand(), "aktualisieren");
  const auto anfragen = konto.anfragen();
  ASSERT_EQ(anfragen.size(), 3u);
  for (const auto& a : anfragen) {
    EXPECT_EQ(a.pfad, "/battle");
    EXPECT_EQ(a.authorization, "Bearer tok");
  }
}

}  // namespace
}  // namespace quorvel::start
