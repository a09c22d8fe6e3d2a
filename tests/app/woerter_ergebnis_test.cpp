#include <gtest/gtest.h>

#include <QCoreApplication>

#include "account/konto_sync.h"
#include "app/fenster/hauptfenster.h"
#include "app/verdrahtung/zeitgeber.h"
#include "dictation/injection/injector/text_injector.h"
#include "records/history/history.h"
#include "records/stats.h"
#include "scoped_env.h"
#include "woerter_fixture.h"

namespace quorvel::start::testing_ctl {
namespace {

using Json = nlohmann::ordered_json;


// What the controller sends out about one booked dictation.
struct Ergebnisse {
  std::vector<std::string> texte;
  std::vector<std::string> banner;
};

class WoerterErgebnis : public WoerterFixture {
 protected:
  std::unique_ptr<controller::Controller> bauen_mit_spion() {
    auto c = bauen();
    QObject::connect(c.get(), &controller::Controller::sig_result, c.get(),
                     [this](const QString& text) { spion.texte.push_back(text.toStdString()); });
    QObject::connect(c.get(), &controller::Controller::sig_banner, c.get(),
                     [this](const QString& text) { spion.banner.push_back(text.toStdString()); });
    return c;
  }
  static bool push_scharf(controller::Controller& c) { return c.takt("_data_push_timer")->aktiv(); }
  Ergebnisse spion;
};

// A local dictation goes into the history, carries its text in the result
// signal, books its words and arms the delayed upload.
TEST_F(WoerterErgebnis, ALocalDictationIsBookedInOneStep) {
  auto c = bauen_mit_spion();
  int hinweise = 0;
  QObject::connect(c->window()->backend(), &fenster::Hauptbruecke::zahlenHinweisChanged, c.get(), [&] { ++hinweise; });
  c->_record_result("eins zwei drei", "de", 2.0, std::nullopt, false);
  QCoreApplication::processEvents();
  ASSERT_TRUE(warte_auf_zeilen(2));
  ASSERT_EQ(c->history().items().size(), 1u);
  EXPECT_EQ(c->history().items()[0]["text"], "eins zwei drei");
  EXPECT_EQ(spion.texte, std::vector<std::string>{"eins zwei drei"});
  EXPECT_TRUE(push_scharf(*c));
  EXPECT_TRUE(c->diktatlauf() == nullptr || c->diktatlauf()->verlauf_gesichert);
  // The interface re-reads the figures in review for the new row and again
  // for the receipt.
  EXPECT_TRUE(::quorvel::testing::warte_bis([&] {
    QCoreApplication::processEvents();
    return hinweise == 2;
  }));
  c.reset();
  EXPECT_EQ(einzige_zeile()["woerter"], 3);
}

// A dictation's words set the vocabulary markers once; a private result
// (one its caller books itself) checks no vocabulary.
TEST_F(WoerterErgebnis, TheVocabularyMarkersFollowTheDictatedWords) {
  auto statistik = std::make_shared<stats::Stats>();
  stats::binden(statistik);
  auto c = bauen_mit_spion();
  diktat::Ergebnisangaben privat;
  privat.private_result = true;
  c->_record_result("Der Garten", "de", 1.0, std::nullopt, false, privat);
  EXPECT_FALSE(statistik->merker_hat("wort:de:garten"));
  c->_record_result("Die Küche ist neu, the KITCHEN is new.", "de", 2.0, std::nullopt, false);
  EXPECT_EQ(statistik->merker_alle(),
            (std::set<std::string>{"wort:de:kueche", "wort:de:neu", "wort:en:kitchen", "wort:en:new"}));
  c.reset();
  stats::binden(std::make_shared<stats::Stats>());
}

// A history bound to another account refuses an account-bound dictation:
// nothing is signalled, booked or uploaded.
TEST_F(WoerterErgebnis, TheHistoryOfAnotherAccountRefusesTheEntry) {
  auto c = bauen_mit_spion();
  c->history().set_account(key("b"));
  diktat::Ergebnisangaben angaben;
  angaben.expected_account = key("a");
  c->_record_result("eins zwei", "de", 1.0, std::nullopt, false, angaben);
  QCoreApplication::processEvents();
  EXPECT_TRUE(c->history().items().empty());
  EXPECT_TRUE(spion.texte.empty());
  EXPECT_FALSE(push_scharf(*c));
  c.reset();
  EXPECT_TRUE(buch().empty());
}

// The report counts what the caller says arrived, never less than none.
TEST_F(WoerterErgebnis, OnlyTheWordsThatArrivedAreReported) {
  struct Fall {
    std::optional<long long> melde;
    std::size_t zeilen;
  };
  for (const auto& f : {Fall{0, 0}, Fall{-5, 0}, Fall{2, 1}}) {
    auto c = bauen_mit_spion();
    c->_record_result("eins zwei drei vier", "de", 2.0, f.melde, false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(push_scharf(*c));
    c.reset();
    const auto zeilen = buch();
    ASSERT_EQ(zeilen.size(), f.zeilen);
    if (f.zeilen) {
      EXPECT_EQ(zeilen.begin()->second["woerter"], *f.melde);
    }
    std::filesystem::remove(config::appdata_dir() / woerter_buch::DATEI_NAME);
  }
}

// A history that fails for a local dictation costs the entry, not the words:
// the loud banner names the error and the words are still reported.
TEST_F(WoerterErgebnis, AFailingHistoryStillReportsTheWords) {
  auto c = bauen_mit_spion();
  // The history refuses a correction record that is no object.
  diktat::Ergebnisangaben angaben;
  angaben.correction = Json::array();
  c->_record_result("eins zwei", "de", 1.0, std::nullopt, false, angaben);
  QCoreApplication::processEvents();
  ASSERT_EQ(spion.banner.size(), 1u);
  EXPECT_NE(spion.banner[0].find("Fehler "), std::string::npos);
  EXPECT_EQ(spion.texte.size(), 1u);
  c.reset();
  EXPECT_EQ(einzige_zeile()["woerter"], 2);
}

// Speech on two days places the entry on the earlier one and lists both;
// a run without any moment of speech books no statistics.
TEST_F(WoerterErgebnis, TheEntryLiesOnTheDaysItWasSpoken) {
  ::quorvel::testing::UtcZone utc;
  auto c = bauen();
  // 23:59:50 and 00:00:10 of two days.
  c->_serie_beginnen(86400.0 * 20000 - 10.0);
  c->_serie_stuecke({{0.0, 20.0}});
  c->_record_result("ueber mitternacht", "de", 20.0, 0, false);
  // A rescued take without a stored speech start: its pieces belong to no
  // known day, so nothing is dated in 1970.
  c->_serie_beginnen(0.0);
  c->_serie_stuecke({{0.0, 1.0}});
  c->_record_result("ohne sprache", "de", 1.0, 0, false);
  const auto eintraege = c->history().raw_items();
  ASSERT_EQ(eintraege.size(), 2u);
  EXPECT_EQ(eintraege[0]["ts"], 86400.0 * 20000 - 10.0);
  EXPECT_EQ(eintraege[0]["activity_ts"], Json::array({86400.0 * 20000 - 10.0, 86400.0 * 20000 + 10.0}));
  EXPECT_EQ(eintraege[1]["record_stats"], false);
}

// The two live figures travel to the bridge on their own channels, as sums
// that are never below none, with the dictation's start mark.
TEST_F(WoerterErgebnis, LiveFiguresReachTheBridge) {
  auto c = bauen();
  auto* bruecke = c->window()->backend();
  c->_melde_lauf_woerter(-3);
  c->_melde_lauf_vorschau(7);
  QCoreApplication::processEvents();
  EXPECT_EQ(bruecke->gesprochene_woerter(), (std::pair<int, double>{0, 0.0}));
  EXPECT_EQ(bruecke->vorlaeufige_woerter(), (std::pair<int, double>{7, 0.0}));
  c->_melde_lauf_woerter(4);
  QCoreApplication::processEvents();
  EXPECT_EQ(bruecke->gesprochene_woerter().first, 4);
}

class TestInjektor : public injector::TextInjector {
 public:
  void rest_in_der_ablage() { _rest_in_ablage = true; }
};

// What of a text that did not fully arrive still counts: everything when
// the rest is one paste away, else the words the confirmed characters
// touch, a cut word counting whole.
TEST_F(WoerterErgebnis, CountableWordsOfAPartialDelivery) {
  auto c = bauen();
  struct Fall {
    bool ablage;
    std::optional<long long> ist;
    long long woerter;
  };
  for (const auto& f : {Fall{true, 0, 2}, Fall{false, 7, 2}, Fall{false, 5, 1}, Fall{false, 100, 2},
                        Fall{false, 0, 0}, Fall{false, std::nullopt, 0}}) {
    TestInjektor inj;
    if (f.ablage) inj.rest_in_der_ablage();
    inj.bilanz = f.ist ? std::make_shared<injector::Zustellbilanz>() : nullptr;
    if (f.ist) inj.bilanz->ist = *f.ist;
    EXPECT_EQ(c->_zaehlbare_woerter(inj, "hallo welte"), f.woerter) << f.ablage << " " << f.ist.value_or(-1);
  }
}

// Words that by rule do not count are noted with their reason, never sent.
TEST_F(WoerterErgebnis, UncountedWordsAreNotedWithTheirReason) {
  auto c = bauen();
  c->_woerter_ohne(0, "vorschau");
  EXPECT_TRUE(buch().empty());
  c->_woerter_ohne(3, "vorschau");
  const Json zeile = einzige_zeile();
  EXPECT_EQ(zeile["z"], woerter_buch::OHNE);
  EXPECT_EQ(zeile["grund"], "vorschau");
  EXPECT_EQ(zeile["konto"], key("a"));
  EXPECT_EQ(protokoll_zeilen(), std::vector<std::string>{"3 Woerter ohne Buchung: vorschau"});
  EXPECT_EQ(c->_woerter_nachholen(), 0);
}

// The account's storage as the tests see it: the consent holds for
// account "a", whose history and statistics are loaded; an upload can be
// held until the test lets it go.
class Ablage : public account::sync::Dienst {
 public:
  std::optional<account::sync::SyncAuthority> capture_authority(const Json&) override {
    return account::sync::SyncAuthority{"u-a", "gen-1", 1};
  }
  bool allowed(const Json&) override { return true; }
  bool authority_current(const account::sync::SyncAuthority& a) override { return a.proof == "gen-1"; }
  std::string snapshot_subject(const std::string& h, const std::string& s) override {
    return h == key("a") && s == key("a") ? "u-a" : "u-fremd";
  }
  account::sync::Austausch pull_merge_push(const std::string& name, const Json&, const std::string& subjekt,
                                           const account::sync::SyncAuthority& autoritaet) override {
    std::unique_lock lock(sperre);
    namen.push_back(name + ":" + subjekt + ":" + autoritaet.proof);
    cv.wait(lock, [this] { return !halten; });
    return {};
  }
  std::vector<std::string> hochgeladen() {
    std::lock_guard lock(sperre);
    return namen;
  }
  void loslassen() {
    {
      std::lock_guard lock(sperre);
      halten = false;
    }
    cv.notify_all();
  }
  std::mutex sperre;
  std::condition_variable cv;
  bool halten = false;
  std::vector<std::string> namen;
};

class KontoPush : public WoerterFixture {
 protected:
  void SetUp() override {
    WoerterFixture::SetUp();
    account::sync::setze_dienst(ablage);
    stats::binden(std::make_shared<stats::Stats>(key("a")));
  }
  void TearDown() override {
    ablage->loslassen();
    account::sync::setze_dienst(nullptr);
    stats::binden(std::make_shared<stats::Stats>());
    WoerterFixture::TearDown();
  }
  std::unique_ptr<controller::Controller> bauen_gebunden(Json einstellungen = Json::object()) {
    auto c = bauen(std::make_unique<config::Config>(einstellungen));
    c->history().set_account(key("a"));
    return c;
  }
  std::shared_ptr<Ablage> ablage = std::make_shared<Ablage>();
};

// Which bundles go up, and the refusals that upload nothing at all.
TEST_F(KontoPush, BundlesAndRefusals) {
  struct Fall {
    const char* name;
    Json einstellungen;
    std::function<void(controller::Controller&)> vorher;
    std::vector<std::string> erwartet;
  };
  const std::string h = "history:u-a:gen-1";
  const std::string s = "stats:u-a:gen-1";
  for (const auto& f : std::vector<Fall>{
           {"beide", Json::object(), [](controller::Controller&) {}, {h, s}},
           {"ohne_verlauf", Json{{"history_sync_enabled", false}}, [](controller::Controller&) {}, {s}},
           {"kontowechsel", Json::object(), [](controller::Controller& c) { c.window()->backend()->set_account_transition(true); }, {}},
           {"fremder_verlauf", Json::object(), [](controller::Controller& c) { c.history().set_account(key("b")); }, {}},
       }) {
    ablage->namen.clear();
    auto c = bauen_gebunden(f.einstellungen);
    f.vorher(*c);
    EXPECT_EQ(c->_push_account_data(), 0.0) << f.name;
    c.reset();
    EXPECT_EQ(ablage->hochgeladen(), f.erwartet) << f.name;
  }
}

// Three dictations 30 s apart give one upload, 90 s after the third.
TEST_F(KontoPush, TheUploadFollowsTheLastDictation) {
  auto c = bauen_gebunden(Json{{"history_sync_enabled", false}});
  for (int i = 0; i < 3; ++i) {
    c->_arm_push_timer();
    vor(30000);
  }
  vor(59999);
  EXPECT_TRUE(ablage->hochgeladen().empty());
  vor(1);
  c.reset();
  EXPECT_EQ(ablage->hochgeladen().size(), 1u);
}

// A push that fails on the timer is logged; it never reaches the event loop.
TEST_F(KontoPush, AFailingPushOnTheTimerIsOnlyLogged) {
  auto c = bauen_gebunden();
  konto_kaputt(true);
  c->_arm_push_timer();
  vor(controller::Controller::DATA_PUSH_MS);
  c.reset();
  EXPECT_TRUE(ablage->hochgeladen().empty());
  EXPECT_NE(log().find("data_push"), std::string::npos);
}

// At quit the upload is waited for a bounded time and goes on behind it.
TEST_F(KontoPush, TheQuitWaitForTheUploadIsBounded) {
  ablage->halten = true;
  auto c = bauen_gebunden(Json{{"history_sync_enabled", false}});
  EXPECT_DOUBLE_EQ(c->_push_account_data(controller::Controller::PUSH_BEIM_BEENDEN_S), 2.5);
  ablage->loslassen();
  ablage->halten = true;
  ASSERT_TRUE(::quorvel::testing::warte_bis([&] { return ablage->hochgeladen().size() == 1; }));
  ablage->loslassen();
  c.reset();
}

}  // namespace
}  // namespace quorvel::start::testing_ctl

namespace quorvel::start::testing_ctl {
namespace {

class TageStats : public stats::Stats {
 public:
  using stats::Stats::Stats;
  std::vector<double> activity_times() const override {
    std::lock_guard lock(sperre);
    return tage;
  }
  void setze(std::vector<double> neu) {
    std::lock_guard lock(sperre);
    tage = std::move(neu);
  }
  mutable std::mutex sperre;
  std::vector<double> tage;
};

class StreakSync : public WoerterFixture {
 protected:
  void TearDown() override {
    stats::binden(std::make_shared<stats::Stats>());
    WoerterFixture::TearDown();
  }
  std::shared_ptr<TageStats> tage = std::make_shared<TageStats>(key("a"));
};

// A new set of days is sent once, at most every 30 s; the last 90 days only;
// nothing while the statistics still belong to another account.
TEST_F(StreakSync, DaysGoOnceAndNotTooOften) {
  std::vector<double> viele;
  for (int i = 0; i < 95; ++i) viele.push_back(1.7e9 + 86400.0 * i);
  tage->setze(viele);
  stats::binden(std::make_shared<TageStats>(key("b")));
  auto c = bauen();
  c->_sync_streak_activity();
  stats::binden(tage);
  vor(60000);
  c->_sync_streak_activity();
  ASSERT_TRUE(server.warte_auf(1));
  tage->setze({1.7e9});
  c->_sync_streak_activity();
  vor(30000);
  c->_sync_streak_activity();
  ASSERT_TRUE(server.warte_auf(2));
  c->_sync_streak_activity();
  vor(30000);
  c->_sync_streak_activity();
  c.reset();
  const auto anfragen = server.anfragen();
  ASSERT_EQ(anfragen.size(), 2u);
  EXPECT_EQ(anfragen[0].body["points"].size(), 90u);
  EXPECT_EQ(anfragen[0].body["points"][0]["activity_at"], viele[5]);
  EXPECT_EQ(anfragen[0].body["points"][0]["words"], 1);
  EXPECT_EQ(anfragen[1].body["points"].size(), 1u);
  EXPECT_EQ(anfragen[1].authorization, "Bearer tok-a");
}

}  // namespace
}  // namespace quorvel::start::testing_ctl
