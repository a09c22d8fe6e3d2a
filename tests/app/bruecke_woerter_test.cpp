#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJSEngine>
#include <QSignalSpy>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "../account/konto_fixture.h"
#include "account/anfragen.h"
#include "account/konto_stand.h"
#include "account/signatur_ring.h"
#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/nachbarn.h"
#include "app_test_support.h"
#include "ortszeit_fest.h"
#include "core/config.h"
#include "core/local_time.h"
#include "fake_server/konto_server.h"
#include "records/history/history.h"
#include "records/stats.h"
#include "records/zahlen_boden.h"
#include "warten.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

using testing::utc;

// Own word counts on a fixed clock in UTC+2 (no summer time).
class BrueckeWoerter : public testing::KontoTest {
 protected:
  void SetUp() override {
    KontoTest::SetUp();
    ortszeit_.emplace(&jetzt_);
    testing::widget_app();
    config::config_path_neu_bestimmen();
    history::pfade_neu_bestimmen();
    verdrahtung::nachbarn::zuruecksetzen();
    stats::_test_zuruecksetzen();
    zahlen_boden::BODEN_zuruecksetzen();
  }
  void TearDown() override {
    b_.reset();
    ortszeit_.reset();
    zahlen_boden::BODEN_zuruecksetzen();
    stats::_test_zuruecksetzen();
    verdrahtung::nachbarn::zuruecksetzen();
    KontoTest::TearDown();
  }
  // A bridge for `name` signed in (empty: nobody) with its own statistics.
  void bruecke(const std::string& name) {
    if (!name.empty()) account::save_state(angemeldet(name));
    stats_ = std::make_shared<stats::Stats>(work() / ("stats-" + name + ".json"), name);
    stats::binden(stats_);
    b_ = std::make_unique<fenster::Hauptbruecke>();
  }
  void schnappschuss(const std::function<void(account::AccountState&)>& aendern) {
    auto st = account::load_state();
    aendern(st);
    account::save_state(st);
  }

  double jetzt_ = utc(2026, 6, 3, 10);
  std::optional<testing::OrtszeitFest> ortszeit_;
  std::shared_ptr<stats::Stats> stats_;
  std::unique_ptr<fenster::Hauptbruecke> b_;
};

TEST_F(BrueckeWoerter, WindowsAreCutAsTheServerCutsThem) {
  struct Fall {
    const char* wann;
    double t;
    const char* tag;
    const char* woche;
    const char* monat;
  };
  // Local times in UTC+2: the day is local, week and month are UTC.
  for (const Fall& f : {
           Fall{"Sunday 23:30", utc(2026, 5, 31, 21, 30), "2026-05-31", "2026-05-25", "2026-05-01"},
           Fall{"Monday 01:30", utc(2026, 5, 31, 23, 30), "2026-06-01", "2026-05-25", "2026-05-01"},
           Fall{"Monday 02:30", utc(2026, 6, 1, 0, 30), "2026-06-01", "2026-06-01", "2026-06-01"},
       }) {
    SCOPED_TRACE(f.wann);
    EXPECT_EQ(fenster::Hauptbruecke::_lb_fenster("tag", f.t).first, f.tag);
    EXPECT_EQ(fenster::Hauptbruecke::_lb_fenster("woche", f.t).first, f.woche);
    EXPECT_EQ(fenster::Hauptbruecke::_server_wochenschluessel(f.t), f.woche);
    EXPECT_EQ(fenster::Hauptbruecke::_lb_fenster("monat", f.t).first, f.monat);
    EXPECT_EQ(fenster::Hauptbruecke::_lb_fenster("woche", f.t).second, utc(std::stoi(std::string(f.woche).substr(0, 4)),
                                                                     std::stoi(std::string(f.woche).substr(5, 2)),
                                                                     std::stoi(std::string(f.woche).substr(8, 2)), 0));
  }
  // Local midnight, and the local week counted back from it.
  const double montag_frueh = utc(2026, 5, 31, 23, 30);
  EXPECT_EQ(fenster::Hauptbruecke::_tagesbeginn_unix(montag_frueh), utc(2026, 5, 31, 22));
  EXPECT_EQ(fenster::Hauptbruecke::_lb_fenster("tag", montag_frueh).second, utc(2026, 5, 31, 22));
  EXPECT_EQ(fenster::Hauptbruecke::_wochenbeginn_unix(montag_frueh), utc(2026, 5, 31, 22));
  EXPECT_EQ(fenster::Hauptbruecke::_wochenbeginn_unix(utc(2026, 5, 31, 21, 30)), utc(2026, 5, 24, 22));
  EXPECT_EQ(fenster::Hauptbruecke::_lb_fenster("monat", montag_frueh).second, utc(2026, 5, 1, 0));
  for (const char* periode : {"gesamt", "jahr", ""})
    EXPECT_EQ(fenster::Hauptbruecke::_lb_fenster(periode, montag_frueh), (std::pair<std::string, double>{"gesamt", 0.0}))
        << periode;
}

TEST_F(BrueckeWoerter, ServerCountsJoinTheWordsBookedHere) {
  bruecke("anna");
  // Signed in but no snapshot yet: nothing to build on, whatever else the state holds.
  schnappschuss([](account::AccountState& st) {
    st.srv_words_total = 900;
    st.srv_day_words = 50;
  });
  EXPECT_EQ(b_->_server_woerter(), (Json{{"heute", 0}, {"gesamt", 0}, {"hat_basis", false}}));
  EXPECT_EQ(b_->_server_wochenwoerter(), (Json{{"woche", 0}, {"hat_basis", false}}));

  // Monday 10:00 local; the snapshot came on Sunday 23:50 local with
  // Sunday's day row and last week's week row.
  jetzt_ = utc(2026, 6, 1, 8);
  schnappschuss([](account::AccountState& st) {
    st.srv_stats_at = utc(2026, 5, 31, 21, 50);
    st.srv_words_total = 1000;
    st.srv_day_key = "2026-05-31";
    st.srv_day_words = 120;
    st.srv_week_key = "2026-05-25";
    st.srv_week_words = 300;
  });
  stats_->record(7, 1.0, utc(2026, 5, 31, 21, 55));
  stats_->record(5, 1.0, utc(2026, 6, 1, 6));
  EXPECT_EQ(b_->_server_woerter(), (Json{{"heute", 5}, {"gesamt", 1012}, {"hat_basis", true}}))
      << "yesterday's row and words are not today's";
  EXPECT_EQ(b_->_server_wochenwoerter(), (Json{{"woche", 5}, {"hat_basis", true}}))
      << "last week's row counts 0 on Monday";

  // Fresh rows; then the server reports less: the floor holds what was
  // shown until an operator's correction starts a new epoch.
  schnappschuss([](account::AccountState& st) {
    st.srv_stats_at = utc(2026, 6, 1, 5);
    st.srv_day_key = "2026-06-01";
    st.srv_day_words = 40;
    st.srv_week_key = "2026-06-01";
    st.srv_week_words = 60;
  });
  EXPECT_EQ(b_->_server_woerter().value("heute", 0), 40 + 5);
  EXPECT_EQ(b_->_server_wochenwoerter().value("woche", 0), 60 + 5);
  schnappschuss([](account::AccountState& st) {
    st.srv_day_words = 10;
    st.srv_week_words = 20;
    st.srv_words_total = 500;
  });
  EXPECT_EQ(b_->_server_woerter(), (Json{{"heute", 45}, {"gesamt", 1012}, {"hat_basis", true}}));
  EXPECT_EQ(b_->_server_wochenwoerter().value("woche", 0), 65);
  schnappschuss([](account::AccountState& st) { st.srv_korrektur_id = 4; });
  EXPECT_EQ(b_->_server_woerter(), (Json{{"heute", 15}, {"gesamt", 505}, {"hat_basis", true}}));
  EXPECT_EQ(b_->_server_wochenwoerter().value("woche", 0), 25);

  EXPECT_EQ(b_->_get_words_week(), 25) << "the server's week beats the local sum and today";
}

TEST_F(BrueckeWoerter, TheBasisFallsOnlyOnALowerServerValue) {
  bruecke("anna");
  const double t0 = jetzt_ - 600.0;
  b_->_lb_basis_uebernehmen("woche", 500, t0);
  stats_->record(20, 1.0, t0 + 10.0);
  EXPECT_EQ(b_->_lb_zahl("woche"), 520);
  // The server has not seen the 20 yet: base and origin stay.
  b_->_lb_basis_uebernehmen("woche", 500, t0 + 20.0);
  EXPECT_EQ(b_->_lb_zahl("woche"), 520);
  ASSERT_TRUE(b_->_lb_fach("woche").has_value());
  EXPECT_EQ(b_->_lb_fach("woche")->zeit, t0);
  // A higher value that holds the 20 replaces it.
  b_->_lb_basis_uebernehmen("woche", 530, t0 + 30.0);
  EXPECT_EQ(b_->_lb_zahl("woche"), 530);
  // A lower one is a correction: taken over, the count falls.
  b_->_lb_basis_uebernehmen("woche", 480, t0 + 40.0);
  EXPECT_EQ(b_->_lb_zahl("woche"), 480);
  // The week's base is gone at Monday 00:00 UTC, not deleted, not shown.
  EXPECT_TRUE(b_->_lb_fach("woche", utc(2026, 6, 7, 23, 59)).has_value());
  EXPECT_FALSE(b_->_lb_fach("woche", utc(2026, 6, 8, 0)).has_value());
  EXPECT_EQ(b_->_lb_zahl("woche", utc(2026, 6, 8, 0)), 0);
  EXPECT_TRUE(b_->_lb_fach("woche").has_value());

  // Another account: no base of anna's, the running tally is reset; 40
  // booked for bert in the window and 12 running give 52.
  b_->_lb_basis_uebernehmen("tag", 300, t0);
  b_->meldeVorlaeufigeWoerter(30, jetzt_ - 50.0);
  account::save_state(angemeldet("bert"));
  b_->_bind_stats_to_account();
  EXPECT_EQ(b_->vorlaeufige_woerter().first, 0);
  ASSERT_TRUE(stats::get());
  stats::get()->record(40, 1.0, jetzt_ - 100.0);
  b_->meldeGesprocheneWoerter(12, jetzt_ - 5.0);
  EXPECT_EQ(b_->_lb_zahl("woche"), 52);
  EXPECT_EQ(b_->_lb_zahl("tag"), 52);
  EXPECT_FALSE(b_->_lb_fach("woche").has_value());
}

// QML hands the running sums over as it has them: a sum that is no number
// changes nothing (it never clears the live count), a mark that is none
// counts as 0 and keeps the one before.
TEST_F(BrueckeWoerter, ASumFromQmlThatIsNoNumberChangesNothing) {
  bruecke("");
  QJSEngine js;
  QJSEngine::setObjectOwnership(b_.get(), QJSEngine::CppOwnership);
  js.globalObject().setProperty("Backend", js.newQObject(b_.get()));
  const auto rufe = [&js](const QString& aufruf) {
    const QJSValue r = js.evaluate(aufruf);
    EXPECT_FALSE(r.isError()) << aufruf.toStdString() << ": " << r.toString().toStdString();
  };
  rufe("Backend.meldeGesprocheneWoerter(12, 1000.5)");
  rufe("Backend.meldeVorlaeufigeWoerter(20)");
  for (const char* wert : {"undefined", "null", "'zwölf'", "'3.5'", "NaN", "Infinity", "({})", "[]"}) {
    rufe(QString("Backend.meldeGesprocheneWoerter(%1, 0)").arg(wert));
    rufe(QString("Backend.meldeVorlaeufigeWoerter(%1)").arg(wert));
    EXPECT_EQ(b_->gesprochene_woerter(), (std::pair<int, double>{12, 1000.5})) << wert;
    EXPECT_EQ(b_->vorlaeufige_woerter().first, 20) << wert;
  }
  rufe("Backend.meldeGesprocheneWoerter(15.9, 'kein Datum')");
  EXPECT_EQ(b_->gesprochene_woerter(), (std::pair<int, double>{15, 1000.5})) << "cut to its whole part";
  rufe("Backend.meldeVorlaeufigeWoerter('25', 2000)");
  EXPECT_EQ(b_->vorlaeufige_woerter(), (std::pair<int, double>{25, 2000.0})) << "a text of digits is a sum";
  rufe("Backend.meldeGesprocheneWoerter(-4)");
  EXPECT_EQ(b_->gesprochene_woerter().first, 0) << "a sum below 0 counts as 0";
  EXPECT_EQ(b_->vorlaeufige_woerter().first, 0) << "and clears the estimate";
}

// On a Monday the local week is that Monday; the week never shows less
// than today; a year's series ends today.
TEST_F(BrueckeWoerter, WeekAndYearValues) {
  bruecke("");
  jetzt_ = utc(2026, 6, 1, 8);  // Monday 10:00 local
  stats_->record(30, 10.0, utc(2026, 5, 31, 12));
  stats_->record(12, 5.0, utc(2026, 6, 1, 7));
  b_->refresh();
  EXPECT_EQ(b_->_get_words_today(), 12);
  EXPECT_EQ(b_->_get_words_week(), 12);
  EXPECT_EQ(b_->_get_total_dictates(), 2);
  EXPECT_TRUE(b_->_get_aktivitaet_lesbar());
  // A running dictation counts in today and so in the week.
  b_->meldeVorlaeufigeWoerter(20, jetzt_ - 1.0);
  EXPECT_EQ(b_->_get_words_week(), 32);

  const QVariantMap jahr = b_->aktivitaetJahr(2026);
  const QVariantList tage = jahr.value("tage").toList();
  ASSERT_FALSE(tage.isEmpty());
  EXPECT_EQ(tage.first().toMap().value("tag").toString(), "2026-01-01");
  EXPECT_EQ(tage.last().toMap().value("tag").toString(), "2026-06-01") << "up to today";
  EXPECT_EQ(tage.last().toMap().value("w").toInt(), 12);
  EXPECT_EQ(jahr.value("ersterTag").toString(), "2026-05-31");
  const QVariantMap spaeter = b_->aktivitaetJahr(2030);
  EXPECT_TRUE(spaeter.value("tage").toList().isEmpty());
  EXPECT_EQ(spaeter.value("ersterTag").toString(), "2026-05-31");
  const QVariantList alt = b_->aktivitaetJahr(999).value("tage").toList();
  ASSERT_FALSE(alt.isEmpty());
  EXPECT_EQ(alt.first().toMap().value("tag").toString(), "0999-01-01");
  EXPECT_EQ(alt.last().toMap().value("tag").toString(), "0999-12-31");
}

// The display floor knows the account by key and token subject.
TEST_F(BrueckeWoerter, AccountIdentities) {
  const auto st = angemeldet("anna");
  const std::string key = account::account_key(st.email);
  EXPECT_EQ(fenster::Hauptbruecke::_boden_konto(&st), key + ":u-anna");
  EXPECT_EQ(fenster::Hauptbruecke::_buch_konto(&st), key);
  auto ohne_token = st;
  ohne_token.access_token = "kaputt";
  EXPECT_EQ(fenster::Hauptbruecke::_boden_konto(&ohne_token), key);
  const account::AccountState leer;
  EXPECT_EQ(fenster::Hauptbruecke::_boden_konto(&leer), "");
  EXPECT_EQ(fenster::Hauptbruecke::_buch_konto(nullptr), "");
}

TEST_F(BrueckeWoerter, TwoBeginsAndOneEnd) {
  bruecke("anna");
  const std::string id = account::account_key(angemeldet("anna").email);
  QSignalSpy wechsel(b_.get(), &fenster::Hauptbruecke::accountTransitionChanged);
  QSignalSpy vorschau(b_.get(), &fenster::Hauptbruecke::rettungPreviewChanged);
  const long long vorher = b_->account_transition_generation();
  EXPECT_TRUE(b_->_correction_offer_valid(id, vorher));
  EXPECT_FALSE(b_->_correction_offer_valid("fremd", vorher));
  const long long epoche = b_->rettung_vorschau_epoch();
  b_->_begin_account_transition();
  EXPECT_FALSE(b_->_correction_offer_valid(id, b_->account_transition_generation())) << "while it runs";
  b_->_begin_account_transition();
  b_->_end_account_transition();
  b_->_end_account_transition();
  ASSERT_EQ(wechsel.count(), 2);
  EXPECT_TRUE(wechsel.at(0).at(0).toBool());
  EXPECT_FALSE(wechsel.at(1).at(0).toBool());
  EXPECT_EQ(b_->account_transition_generation(), vorher + 2);
  EXPECT_GT(b_->rettung_vorschau_epoch(), epoche) << "the preview is cancelled";
  EXPECT_GE(vorschau.count(), 1);
  EXPECT_FALSE(b_->_correction_offer_valid(id, vorher)) << "begun before the change";
  EXPECT_TRUE(b_->_correction_offer_valid(id, b_->account_transition_generation()));
}

TEST_F(BrueckeWoerter, TheCorrectionNoticeIsAcknowledgedHereAndReported) {
  testing::FakeKontoServer konto;
  signatur_ring::setze_schluessel({konto.ring().public_b64()});
  account::setze_basis(konto.basis());
  konto.sitzung("r-anna", "u-anna", "s-anna", "anna@example.org");
  konto.skript("/zahlen/korrektur-gelesen", {testing::FakeKontoServer::json(200, {{"ok", true}})});
  bruecke("");
  auto st = angemeldet("anna");
  st.access_token = konto.ring().zugang("u-anna", "s-anna", testing::jetzt_s() + 3600);
  st.korrektur_offen = 3;
  st.korrektur_text = "Doppelt gezaehlt";
  st.korrektur_abzug = 40;
  account::save_state(st);
  EXPECT_EQ(b_->_get_zahlen_korrektur_text(), "Doppelt gezaehlt");
  EXPECT_EQ(b_->_get_zahlen_korrektur_abzug(), 40);

  QSignalSpy hinweis(b_.get(), &fenster::Hauptbruecke::zahlenHinweisChanged);
  b_->zahlenKorrekturGelesen();
  EXPECT_EQ(hinweis.count(), 1);
  EXPECT_EQ(b_->_get_zahlen_korrektur_text(), "");
  EXPECT_EQ(b_->_get_zahlen_korrektur_abzug(), 0);
  EXPECT_EQ(account::load_state().korrektur_abzug, 40) << "the figure stays, unread";
  const auto gemeldet = [&] {
    for (const auto& a : konto.anfragen())
      if (a.pfad == "/zahlen/korrektur-gelesen") return std::optional(a);
    return std::optional<testing::FakeKontoServer::Anfrage>();
  };
  ASSERT_TRUE(testing::warte_bis([&] { return gemeldet().has_value(); }));
  EXPECT_EQ(gemeldet()->methode, "POST");
  EXPECT_EQ(gemeldet()->body, (nlohmann::json{{"id", 3}}));
  EXPECT_EQ(gemeldet()->authorization.rfind("Bearer ", 0), 0u);

  // Nothing open: no signal, nothing sent.
  const auto zahl = konto.anfragen().size();
  b_->zahlenKorrekturGelesen();
  EXPECT_EQ(hinweis.count(), 1);
  b_->arbeit_beenden(std::chrono::seconds(5));
  EXPECT_EQ(konto.anfragen().size(), zahl);
  account::setze_basis({});
}

TEST_F(BrueckeWoerter, OfflineTheNoticeStillClears) {
  bool gemeldet = false;
  bruecke("anna");
  b_->set_korrektur_melden([&](long long) {
    gemeldet = true;
    throw std::runtime_error("offline");
  });
  schnappschuss([](account::AccountState& st) {
    st.korrektur_offen = 9;
    st.korrektur_text = "x";
  });
  QSignalSpy hinweis(b_.get(), &fenster::Hauptbruecke::zahlenHinweisChanged);
  b_->zahlenKorrekturGelesen();
  b_->arbeit_beenden(std::chrono::seconds(5));
  EXPECT_TRUE(gemeldet);
  EXPECT_EQ(hinweis.count(), 1);
  EXPECT_EQ(account::load_state().korrektur_offen, 0);
  EXPECT_EQ(b_->_get_woerter_in_pruefung(), 0);
}

TEST_F(BrueckeWoerter, WordsInReviewAreZeroWithoutAnAccount) {
  bruecke("");
  EXPECT_EQ(b_->_get_woerter_in_pruefung(), 0);
  EXPECT_TRUE(b_->_get_gast_aufbewahrung().isEmpty());
}

}  // namespace
}  // namespace quorvel::start
