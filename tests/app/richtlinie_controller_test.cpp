#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <mutex>

#include "app/fenster/hauptbruecke.h"
#include "app/fenster/hauptfenster.h"
#include "fake_aktualisierer.h"
#include "neben_fixture.h"
#include "update/richtlinie_auswertung.h"
#include "update/update_richtlinie.h"
#include "warten.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;
namespace ur = update_richtlinie;

// The notice's "update" is the policy block and its "lage" the state the
// rule set answers for this device.
class RichtlinieTest : public testing_neben::NebenFixture {
 protected:
  void SetUp() override {
    NebenFixture::SetUp();
    ur::Regeln r;
    r.aus_payload = [](const Json& pay) -> std::optional<Json> {
      if (!pay.is_object() || !pay.contains("update")) return std::nullopt;
      return pay["update"];
    };
    r.lage = [](const Json& pay, const ur::Eingaben&) {
      if (pay.is_object() && pay.contains("wirft")) throw std::runtime_error("kaputte Richtlinie");
      Json lage = ur::ohne_richtlinie();
      if (pay.is_object() && pay.contains("lage")) lage.update(pay["lage"]);
      return lage;
    };
    // The first knowledge is the real rules' business; this rule set records none.
    r.merk_kenntnis = [](const Json& merk, const Json&, std::optional<double>) { return merk; };
    r.aufschieben = [](const Json& merk, const Json& block, std::optional<double>) {
      Json neu = merk;
      neu[block.value("id", "")]["aufschub"] = true;
      return std::pair{neu, true};
    };
    r.vorwarnung_gezeigt = [](const Json& merk, const Json& block, int tage) {
      Json neu = merk;
      neu[block.value("id", "")]["gesehen"] = tage;
      return neu;
    };
    ur::set_regeln(std::move(r));
    b.updater = [this](config::Config& cfg) {
      skipped_beim_bau = cfg.get("update_skipped", "");
      return updater;
    };
    verdrahtung::nachbarn::alle().update.cached_payload = [this] {
      std::lock_guard l(m);
      return notiz;
    };
    verdrahtung::nachbarn::alle().update.fetch_and_cache = [](config::Einstellungen&) { return Json(); };
    verdrahtung::nachbarn::alle().update.evaluate = [](const std::string&, config::Einstellungen&) {
      return std::pair<std::string, Json>{"allowed", Json::object()};
    };
  }
  void TearDown() override {
    NebenFixture::TearDown();
    ur::set_regeln({});
  }
  void notiz_setzen(Json neu) {
    std::lock_guard l(m);
    notiz = std::move(neu);
  }
  static Json pflicht(const std::string& id, const std::string& ziel, Json mehr = Json::object()) {
    Json lage = {{"art", "pflicht"}, {"id", id}, {"ziel", ziel}, {"zeigen", true}, {"sperren", true}};
    lage.update(mehr);
    return Json{{"update", {{"id", id}, {"status", "aktiv"}, {"ziel", ziel}}}, {"lage", lage}};
  }
  fenster::Hauptbruecke& bruecke() { return *c->window()->backend(); }
  static std::shared_ptr<testing::AufzeichnenderUpdater> make_updater() {
    auto u = std::make_shared<testing::AufzeichnenderUpdater>();
    u->angeboten = "2.0.0";
    return u;
  }
  // Waits until the display holds a form that satisfies `passt`.
  bool form_bis(const std::function<bool(const Json&)>& passt) {
    return testing::warte_bis([&] {
      QCoreApplication::processEvents();
      return passt(bruecke().update_policy());
    });
  }

  std::shared_ptr<testing::AufzeichnenderUpdater> updater = make_updater();
  Json skipped_beim_bau;
  std::mutex m;
  Json notiz;
};

TEST_F(RichtlinieTest, ConstructionRepairsTheSkippedVersionHooksTheUpdaterAndChecksTheFeed) {
  starten(std::make_unique<config::Config>(Json{{"update_skipped", " NEU "}}));
  abwarten();
  EXPECT_EQ(skipped_beim_bau, "") << "the repair runs before the updater exists";
  EXPECT_TRUE(updater->bericht) << "the updater reports through the controller";
  EXPECT_EQ(updater->zahl_pruefungen(), 1);
  EXPECT_EQ(c->config().get("update_last_lage", ""), "verfuegbar");
  EXPECT_EQ(bruecke().update_angebot().first.toStdString(), "2.0.0") << "the offer reached the window";
  ASSERT_NE(c->takt("_update_timer"), nullptr);

  vor(3600000);
  EXPECT_EQ(updater->zahl_pruefungen(), 2) << "the hourly check";
}

TEST_F(RichtlinieTest, TheUpdatersReportsGoThroughTheControllersGatewayWithThePolicyId) {
  notiz_setzen(pflicht("p7", "2.0.0"));
  starten();
  abwarten();
  std::vector<richtlinie_auswertung::Bericht> berichte;
  richtlinie_auswertung::Umfeld u;
  u.config = &c->config();
  u.bericht_senden = [&](const richtlinie_auswertung::Bericht& b) {
    berichte.push_back(b);
    return true;
  };
  u.installiert = "1.0.68";
  auto eigene = std::make_shared<richtlinie_auswertung::Auswertung>(std::move(u));
  eigene->auswerten(pflicht("p7", "2.0.0"));
  berichte.clear();
  c->set_richtlinie(eigene);

  updater->bericht("geladen", "2.0.0", "");
  ASSERT_EQ(berichte.size(), 1u);
  const auto& b = berichte[0];
  EXPECT_EQ(std::tie(b.ergebnis, b.von, b.nach, b.code, b.richtlinie, b.einmalig),
            std::make_tuple("geladen", "1.0.68", "2.0.0", "", "p7", false));
}

TEST_F(RichtlinieTest, ALiveRunChecksNothingNeitherAtStartNorHourly) {
  b.livemodus = [] { return true; };
  starten();
  vor(2 * 3600000);
  EXPECT_EQ(updater->zahl_pruefungen(), 0);
}

TEST_F(RichtlinieTest, TheProgramsOwnUpdaterReportsTheFeedUnreachable) {
  b.updater = controller::programm_bausteine().updater;
  starten();
  abwarten();
  EXPECT_EQ(c->config().get("update_last_lage", ""), "unerreichbar");
  EXPECT_EQ(c->config().get("update_last_fehler", ""), "kein Updater");
  EXPECT_FALSE(c->config().get("update_last_check", nullptr).is_number()) << "a failed check is no successful one";
}

TEST_F(RichtlinieTest, TheNoticeCheckEvaluatesThePolicyAndTheUpdaterAndDisplayFollow) {
  Json pay = pflicht("p1", "2.0.0", {{"ziel_sha256", std::string(64, 'a')}, {"laden", true}});
  notiz_setzen(pay);
  starten();
  abwarten();
  ASSERT_TRUE(form_bis([](const Json& f) { return f.value("art", "") == "pflicht"; }));
  EXPECT_TRUE(c->richtlinie_sperrt());
  EXPECT_FALSE(bruecke().update_policy().contains("ziel_sha256")) << "the display never sees the checksum";
  {
    std::lock_guard l(updater->m);
    EXPECT_EQ(updater->hashes.back(), (std::pair<std::string, std::string>{"2.0.0", std::string(64, 'a')}));
    EXPECT_EQ(updater->gestoppt.back(), "") << "an active policy lifts the stop";
    EXPECT_GE(updater->downloads.load(), 1) << "the quiet download of the offered target";
  }
  EXPECT_TRUE(c->config().get(ur::MERK_SCHLUESSEL, nullptr).is_null()) << "the rule set recorded nothing here";

  // Withdrawn: the updater stops exactly that target and the lock ends.
  pay["update"]["status"] = "zurueckgezogen";
  pay["lage"] = {{"art", "pflicht"}, {"id", "p1"}, {"ziel", "2.0.0"}, {"unterdrueckt", true}};
  notiz_setzen(pay);
  c->killswitch_check();
  abwarten();
  ASSERT_TRUE(form_bis([](const Json& f) { return f.value("unterdrueckt", false); }));
  EXPECT_FALSE(c->richtlinie_sperrt());
  {
    std::lock_guard l(updater->m);
    EXPECT_EQ(updater->gestoppt.back(), "2.0.0");
  }

  // A broken policy never locks: the state without policy, logged once.
  notiz_setzen(Json{{"wirft", true}});
  c->killswitch_check();
  abwarten();
  ASSERT_TRUE(form_bis([](const Json& f) { return f.value("art", "") == "keine"; }));
  EXPECT_FALSE(c->richtlinie_sperrt());
  EXPECT_NE(log().find("] update_richtlinie: "), std::string::npos);
  std::lock_guard l(updater->m);
  EXPECT_EQ(updater->gestoppt.back(), "") << "the stop is lifted";
}

TEST_F(RichtlinieTest, TheEscapeUnpausesAndTheNewEvaluationNeitherLocksNorInstallsQuietly) {
  struct Fall {
    const char* name;
    std::string version;
    Json fehlversuche;
    bool ausweg;
  };
  const Fall faelle[] = {
      {"the escaped target", "2.0.0", nullptr, true},
      {"another version", "1.9.0", nullptr, false},
      {"no version, two failed installs", "", Json{{"ziel", "2.0.0"}, {"anzahl", 2}, {"zeit", 1}}, true},
      {"no version, one failed install", "", Json{{"ziel", "2.0.0"}, {"anzahl", 1}, {"zeit", 1}}, false},
      {"failed installs of another version", "", Json{{"ziel", "1.0.0"}, {"anzahl", 5}, {"zeit", 1}}, false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    notiz_setzen(pflicht("p1", "2.0.0", {{"still_einspielen", true}}));
    starten(std::make_unique<config::Config>(Json{{"update_fehlversuche", f.fehlversuche}}));
    abwarten();
    ASSERT_TRUE(form_bis([](const Json& form) { return form.value("art", "") == "pflicht"; }));
    c->_on_pause(true);

    Q_EMIT bruecke().criticalUpdateReleased(QString::fromStdString(f.version));
    EXPECT_FALSE(c->paused()) << "the user's own pause is not consulted";
    EXPECT_FALSE(c->update_critical_pending());
    // The display follows the evaluation the escape started.
    ASSERT_TRUE(form_bis([&](const Json& form) { return form.value("ausweg", false) == f.ausweg; }));
    EXPECT_EQ(bruecke().update_policy().value("sperren", true), !f.ausweg);
    EXPECT_EQ(c->_update_still_erlaubt(), !f.ausweg);
    c.reset();
  }
}

TEST_F(RichtlinieTest, TheEndOfTheLockLeavesOnlyTheUsersPauseAndOffersTheUpdateAgain) {
  struct Fall {
    bool anmeldung, nutzer_pause, danach;
  };
  for (const Fall f : {Fall{false, false, false}, Fall{false, true, true}, Fall{true, false, true}}) {
    SCOPED_TRACE(::testing::Message() << f.anmeldung << f.nutzer_pause);
    starten();
    abwarten();
    c->_on_pause(f.nutzer_pause);
    bruecke().set_login_gate_active(f.anmeldung);
    abwarten();
    c->lage().paused = true;
    bruecke().notify_update("2.0.0", true);

    c->_richtlinie_sperre_loesen();
    EXPECT_FALSE(c->update_critical_pending());
    EXPECT_EQ(c->paused(), f.danach);
    abwarten();
    EXPECT_EQ(bruecke().update_angebot(), (std::pair<QString, bool>{"2.0.0", false})) << "the ordinary offer";
    c.reset();
  }
}

TEST_F(RichtlinieTest, TheDisplaysPostponementAndPreWarningReachThePolicyMemory) {
  notiz_setzen(pflicht("p1", "2.0.0", {{"sperren", false}, {"vorwarnung", 3}}));
  starten();
  abwarten();
  ASSERT_TRUE(form_bis([](const Json& f) { return f.value("vorwarnung", 0) == 3; }));

  bruecke().updatePolicySeen(7);
  abwarten();
  EXPECT_TRUE(c->config().get(ur::MERK_SCHLUESSEL, nullptr).is_null()) << "not the stage on display";
  bruecke().updatePolicySeen(3);
  bruecke().postponeUpdate();
  abwarten();
  const Json merk = c->config().get(ur::MERK_SCHLUESSEL, nullptr);
  ASSERT_TRUE(merk.is_object());
  EXPECT_EQ(merk["p1"].value("gesehen", 0), 3);
  EXPECT_TRUE(merk["p1"].value("aufschub", false));
}

TEST_F(RichtlinieTest, APostponementWithoutANoticeChangesNothingAndALockRefusesIt) {
  starten();
  abwarten();
  c->_richtlinie_spaeter();
  EXPECT_TRUE(c->config().get(ur::MERK_SCHLUESSEL, nullptr).is_null());

  notiz_setzen(pflicht("p1", "2.0.0"));
  c->killswitch_check();
  abwarten();
  ASSERT_TRUE(form_bis([](const Json& f) { return f.value("sperren", false); }));
  bruecke().postponeUpdate();
  abwarten();
  EXPECT_TRUE(c->config().get(ur::MERK_SCHLUESSEL, nullptr).is_null()) << "no postponement while it locks";
}

// The main window's notice over the real bridge: shown with the policy's
// texts, its due pre-warning recorded as seen, its "later" recorded as a
// postponement, and no warning from the window's QML.
TEST_F(RichtlinieTest, TheMainWindowsNoticeRecordsItsPreWarningAndItsPostponement) {
  notiz_setzen(pflicht("p1", "2.0.0",
                       {{"sperren", false}, {"vorwarnung", 3}, {"spaeter_moeglich", true}, {"titel", "Update bis Freitag"}}));
  starten();
  abwarten();
  ASSERT_TRUE(form_bis([](const Json& f) { return f.value("vorwarnung", 0) == 3; }));
  QQuickWindow* fenster = c->window()->win();
  ASSERT_NE(fenster, nullptr);
  QQuickItem* hinweis = fenster->findChild<QQuickItem*>("updateHinweis");
  ASSERT_NE(hinweis, nullptr);
  ASSERT_TRUE(testing::warte_bis([&] {
    QCoreApplication::processEvents();
    return hinweis->isVisible();
  }));
  EXPECT_EQ(fenster->findChild<QQuickItem*>("updateHinweisTitel")->property("text").toString(), "Update bis Freitag");
  EXPECT_FALSE(fenster->findChild<QQuickItem*>("updateKreis")->isVisible()) << "no installation runs";
  ASSERT_TRUE(testing::warte_bis([&] {
    abwarten();
    const Json merk = c->config().get(ur::MERK_SCHLUESSEL, nullptr);
    return merk.is_object() && merk["p1"].value("gesehen", 0) == 3;
  }));

  QQuickItem* spaeter = fenster->findChild<QQuickItem*>("updateHinweisSpaeter");
  ASSERT_NE(spaeter, nullptr);
  ASSERT_TRUE(spaeter->isVisible());
  ASSERT_TRUE(QMetaObject::invokeMethod(spaeter, "gedrueckt"));
  abwarten();
  EXPECT_TRUE(c->config().get(ur::MERK_SCHLUESSEL, nullptr)["p1"].value("aufschub", false));
  for (const QQmlError& w : c->window()->warnings()) {
    const QString datei = w.url().fileName();
    if (datei == "Main.qml" || datei == "UpdateOverlay.qml") ADD_FAILURE() << w.toString().toStdString();
  }
}

}  // namespace
}  // namespace quorvel::start
