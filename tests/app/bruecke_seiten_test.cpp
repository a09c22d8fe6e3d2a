// The window's pages over the real main bridge: every QML file loads in an
// engine fitted like the main window's without a single warning, and each
// page's own actions reach the bridge and come back on the page.
#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "account/konto_stand.h"
#include "account/legal_acceptance.h"
#include "account/rechtsstand_sperre.h"
#include "app/fenster/bruecke_werte.h"
#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/zeitgeber.h"
#include "bruecke_konto_fixture.h"
#include "ortszeit_fest.h"
#include "stille_prozessquellen.h"
#include "core/config.h"
#include "core/json_wert.h"
#include "core/local_time.h"
#include "dictation/textrules/dictionary_store.h"
#include "models/monitor.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/sim/desktop.h"
#include "platform/win32_types.h"
#include "platform/shell_open.h"
#include "records/history/history.h"
#include "records/leaderboard.h"
#include "records/stats.h"
#include "sessions/screen/vorschau_qt/vorschau_element.h"
#include "ui/shell/engine_bestuecken.h"
#include "ui/widgets/i18n.h"
#include "watch/fehlerhinweis.h"
#include "versetzte_uhr.h"
#include "warten.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path QML = QUORVEL_QML_BUILD;

// The item or object of that name below `o`, through both the object tree
// and the visual tree (a repeater's rows hang only in the latter).
QObject* suche(QObject* o, const QString& name) {
  if (!o) return nullptr;
  if (o->objectName() == name) return o;
  for (QObject* kind : o->children())
    if (QObject* t = suche(kind, name)) return t;
  if (auto* item = qobject_cast<QQuickItem*>(o))
    for (QQuickItem* kind : item->childItems())
      if (QObject* t = suche(kind, name)) return t;
  return nullptr;
}

class BrueckeSeiten : public testing_bruecke::BrueckeKontoTest {
 protected:
  void SetUp() override {
    BrueckeKontoTest::SetUp();
    platform::sim_shell_leeren();
    account::rechtsstand_sperre::setze_uhr(zeit);
    account::rechtsstand_sperre::freigeben();
    zeit->vergehen(1s);
    history_ = std::make_unique<history::History>();
    b_ = std::make_unique<fenster::Hauptbruecke>();
    b_->set_config(&cfg_);
    b_->set_history(history_.get());
    b_->set_zeitgeber(std::shared_ptr<verdrahtung::Zeitgeber>(verdrahtung::uhr_zeitgeber(takt)));
    b_->set_rangliste_quellen({.uhr = zeit,
                               .token = [] { return std::string("tok"); },
                               .abrufen = [this](const std::string& periode, const std::string&, double) {
                                 if (tor_zu) {
                                   tor_erreicht = true;
                                   tor.wait();
                                 }
                                 std::lock_guard lock(m);
                                 abrufe.push_back(periode);
                                 return leaderboard::Ergebnis(rangliste);
                               }});
    b_->set_battle_quellen([this](const std::string&, double) {
      std::lock_guard lock(m);
      ++battles;
      return leaderboard::Ergebnis(battle);
    });
    b_->set_battle_aufruf([this](const std::string& art, const Json& args, const std::string&, double) {
      std::lock_guard lock(m);
      aufrufe.push_back(Json{{"art", art}, {"args", args}});
      return leaderboard::Ergebnis(art == "suche" ? Json{{"t", Json::array({{{"h", "dora"}}})}} : Json{{"ok", true}});
    });
    engine_ = std::make_unique<QQmlEngine>();
    QObject::connect(engine_.get(), &QQmlEngine::warnings,
                     [this](const QList<QQmlError>& w) { warnungen.append(w); });
    ui_qml::engine_bestuecken(*engine_, *b_);
    // The screen preview's type, which the program registers with its
    // sources before any file loads.
    bildschirm_vorschau::registriere();
  }
  void TearDown() override {
    oeffnen();
    seiten_.clear();
    engine_.reset();
    ruhig();
    b_.reset();
    dictionary::set_account("");
    account::rechtsstand_sperre::freigeben();
    account::rechtsstand_sperre::setze_uhr({});
    for (const QQmlError& w : warnungen) ADD_FAILURE() << w.toString().toStdString();
    BrueckeKontoTest::TearDown();
  }

  QObject* laden(const fs::path& datei, const QVariantMap& anfang = {}) {
    QQmlComponent c(engine_.get(), QUrl::fromLocalFile(QString::fromStdString(datei.string())));
    EXPECT_TRUE(c.isReady()) << datei << c.errorString().toStdString();
    seiten_.emplace_back(c.createWithInitialProperties(anfang));
    EXPECT_NE(seiten_.back(), nullptr) << datei;
    QCoreApplication::processEvents();
    return seiten_.back().get();
  }
  QObject* seite(const char* name) { return laden(QML / "pages" / (std::string(name) + ".qml")); }
  static QObject* teil(QObject* wurzel, const char* name) {
    QObject* o = suche(wurzel, QString::fromUtf8(name));
    EXPECT_NE(o, nullptr) << name;
    return o;
  }
  static void klick(QObject* wurzel, const char* name) {
    if (QObject* o = teil(wurzel, name)) QMetaObject::invokeMethod(o, "clicked");
  }
  // A switch or check box as a click leaves it.
  static void umschalten(QObject* wurzel, const char* name, bool an) {
    if (QObject* o = teil(wurzel, name)) {
      o->setProperty("checked", an);
      QMetaObject::invokeMethod(o, "toggled");
    }
  }
  // The settings page at one of its tabs; the tab it leaves is gone.
  static void reiter(QObject* seite, const char* name) {
    seite->setProperty("tab", QString::fromUtf8(name));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
  static bool sichtbar(QObject* wurzel, const char* name) {
    QObject* o = teil(wurzel, name);
    return o && o->property("visible").toBool();
  }
  static std::string text(QObject* wurzel, const char* name) {
    QObject* o = teil(wurzel, name);
    return o ? o->property("text").toString().toStdString() : std::string("<fehlt>");
  }
  std::string t(const char* key) const { return b_->tr(QString::fromUtf8(key)).toStdString(); }
  // Every worker has ended and what it posted is applied.
  void ruhig() {
    if (!b_) return;
    ASSERT_TRUE(testing::ruhig_bis([&] { return b_->arbeit_laufend(); }));
  }
  void eintrag(const std::string& text, double ts) {
    ASSERT_TRUE(history_->add(text, "de", 1.0, "m", {.ts = ts, .record_stats = false}));
  }
  std::string anmelden(bool zugestimmt = true) {
    auto st = angemeldet("anna");
    if (zugestimmt) {
      using namespace account::legal_acceptance;
      st.legal_proof = server.token({{"purpose", "legal-proof"},
                                     {"sub", "u-anna"},
                                     {"accepted_at", 1766000000},
                                     {"terms_version", TERMS_VERSION},
                                     {"privacy_version", PRIVACY_VERSION},
                                     {"terms_sha256", DOCUMENT_HASH_PAIRS().front().first},
                                     {"privacy_sha256", DOCUMENT_HASH_PAIRS().front().second}});
    }
    account::save_state(st);
    const std::string key = account::account_key(st.email);
    dictionary::set_account(key);
    b_->refreshAccount();
    return key;
  }
  // The ranking's fetches wait at the gate until it opens.
  void oeffnen() {
    if (tor_zu.exchange(false)) tor_auf.set_value();
  }
  std::vector<std::string> gefragt() {
    std::lock_guard lock(m);
    return abrufe;
  }
  std::vector<Json> gesehen() {
    std::lock_guard lock(m);
    return aufrufe;
  }

  std::shared_ptr<testing::VersetzteUhr> zeit = std::make_shared<testing::VersetzteUhr>();
  std::shared_ptr<platform::VirtualClock> takt = std::make_shared<platform::VirtualClock>();
  config::Config cfg_;
  std::unique_ptr<history::History> history_;
  std::mutex m;
  std::vector<std::string> abrufe;
  std::vector<Json> aufrufe;
  int battles = 0;
  Json rangliste = Json::object();
  Json battle = Json::object();
  QList<QQmlError> warnungen;
  std::promise<void> tor_auf;
  std::shared_future<void> tor = tor_auf.get_future().share();
  std::atomic<bool> tor_zu{false};
  std::atomic<bool> tor_erreicht{false};

 private:
  std::unique_ptr<QQmlEngine> engine_;
  std::vector<std::unique_ptr<QObject>> seiten_;
};

// Signed out and signed in, with a history: every file the build ships.
TEST_F(BrueckeSeiten, EveryFileLoadsOverTheRealBridgeWithoutWarnings) {
  eintrag("erster Satz", 1740992700.0);
  eintrag("zweiter Satz", 1740992800.0);
  b_->refresh();
  std::vector<fs::path> dateien;
  for (const auto& e : fs::recursive_directory_iterator(QML))
    if (e.is_regular_file() && e.path().extension() == ".qml") dateien.push_back(e.path());
  std::sort(dateien.begin(), dateien.end());
  ASSERT_FALSE(dateien.empty());
  for (const bool angemeldet : {false, true}) {
    if (angemeldet) anmelden();
    for (const fs::path& datei : dateien) laden(datei);
    ruhig();
  }
}

// A page reaches the bridge only by name: a name the real bridge lacks does
// nothing at run time, so every one a file uses must be a property or an
// operation of the bridge.
TEST(BrueckeSeitenNamen, EveryBridgeNameAFileUsesExists) {
  const QMetaObject& meta = fenster::Hauptbruecke::staticMetaObject;
  std::set<std::string> namen;
  for (int i = 0; i < meta.propertyCount(); ++i) namen.insert(meta.property(i).name());
  for (int i = 0; i < meta.methodCount(); ++i) namen.insert(meta.method(i).name().toStdString());
  const std::regex verweis(R"(\bBackend\.([A-Za-z_][A-Za-z0-9_]*))");
  for (const auto& e : fs::recursive_directory_iterator(QML)) {
    if (!e.is_regular_file() || e.path().extension() != ".qml") continue;
    std::ifstream in(e.path());
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (std::sregex_iterator it(text.begin(), text.end(), verweis), ende; it != ende; ++it)
      EXPECT_TRUE(namen.contains((*it)[1])) << e.path().filename() << ": " << (*it)[1];
  }
}

TEST_F(BrueckeSeiten, TheHistoryDeletesIntoTheTrashAndGetsItBack) {
  eintrag("erster Satz", 1740992700.0);
  eintrag("zweiter Satz", 1740992800.0);
  b_->refresh();
  QObject* s = seite("Verlauf");
  EXPECT_EQ(teil(s, "verlaufListe")->property("count").toInt(), 2);
  const double neuestes = history_->items().front()["ts"].get<double>();

  QObject* ausfuehrlich = teil(s, "verlaufAusfuehrlich");
  ausfuehrlich->setProperty("checked", true);
  QMetaObject::invokeMethod(ausfuehrlich, "toggled");
  EXPECT_TRUE(b_->_get_history_detailed());

  klick(s, "loeschen_0");
  ASSERT_EQ(history_->items().size(), 1u);
  EXPECT_NE(history_->items().front()["ts"].get<double>(), neuestes);
  EXPECT_EQ(teil(s, "verlaufListe")->property("count").toInt(), 1);
  EXPECT_EQ(text(s, "papierkorbReiter"), t("hist.trash") + " (1)");

  klick(s, "papierkorbReiter");
  klick(s, "zurueck_0");
  ASSERT_EQ(history_->items().size(), 2u);
  EXPECT_EQ(history_->items().front()["ts"].get<double>(), neuestes);
  EXPECT_TRUE(b_->trashItems().isEmpty());
  EXPECT_EQ(text(s, "papierkorbReiter"), t("hist.trash") + " (0)");

  // Deleting for good leaves the history as it is.
  b_->deleteHistoryItem(neuestes);
  klick(s, "endgueltig_0");
  EXPECT_EQ(history_->items().size(), 1u);
  EXPECT_TRUE(b_->trashItems().isEmpty());

  // The export writes the file and names it.
  klick(s, "verlaufReiter");
  klick(s, "export_csv");
  const std::string satz = text(s, "exportSatz");
  const std::string pfad = b_->pickExportPath("csv").toStdString();
  ASSERT_FALSE(pfad.empty());
  EXPECT_TRUE(fs::exists(pfad));
  EXPECT_NE(satz.find(pfad), std::string::npos) << satz;
}

TEST_F(BrueckeSeiten, TheLeaderboardFetchesThePeriodItIsSwitchedTo) {
  anmelden();
  rangliste = Json{{"top", Json::array({{{"handle", "bo"}, {"words", 90}}, {{"handle", "anna"}, {"words", 40}}})},
                   {"you", {{"rank", 2}, {"words", 40}, {"handle", "anna"}}}};
  QObject* s = seite("Rangliste");
  ruhig();
  EXPECT_EQ(gefragt(), (std::vector<std::string>{"week"}));
  EXPECT_EQ(teil(s, "ranglisteZeilen")->property("count").toInt(), 2);
  EXPECT_EQ(text(s, "ranglisteIch"),
            t("lb.you") + ": " + b_->trv("lb.place", QVariantMap{{"rank", 2}}).toStdString() + " · " +
                b_->trv("hist.words", QVariantMap{{"n", 40}}).toStdString());
  EXPECT_TRUE(b_->lb_poll_laeuft());

  rangliste["top"] = Json::array({{{"handle", "cy"}, {"words", 500}}});
  klick(s, "periode_monat");
  EXPECT_EQ(b_->_get_lb_period(), "monat");
  EXPECT_TRUE(teil(s, "periode_monat")->property("checked").toBool());
  ruhig();
  EXPECT_EQ(gefragt(), (std::vector<std::string>{"week", "month"}));
  EXPECT_EQ(teil(s, "ranglisteZeilen")->property("count").toInt(), 1);
  EXPECT_EQ(cfg_.get("lb_period", ""), "monat");
}

// The page's line follows the fetch on the bridge's clock: loading, taking
// longer after 2.5 s, gone once the answer is there.
TEST_F(BrueckeSeiten, TheLeaderboardSaysWhenItTakesLonger) {
  anmelden();
  rangliste = Json{{"top", Json::array({{{"handle", "bo"}, {"words", 90}}})}, {"you", {{"rank", 1}, {"words", 90}}}};
  tor_zu = true;
  QObject* s = seite("Rangliste");
  ASSERT_TRUE(testing::warte_bis([&] { return tor_erreicht.load(); }));
  EXPECT_EQ(text(s, "ranglisteStand"), t("lb.loading"));
  takt->advance(2499ms);
  EXPECT_EQ(text(s, "ranglisteStand"), t("lb.loading"));
  takt->advance(1ms);
  EXPECT_EQ(text(s, "ranglisteStand"), t("lb.slow"));
  oeffnen();
  ruhig();
  EXPECT_EQ(text(s, "ranglisteStand"), "");
  EXPECT_FALSE(teil(s, "ranglisteStand")->property("visible").toBool());
  EXPECT_EQ(teil(s, "ranglisteZeilen")->property("count").toInt(), 1);
}

// Each row draws the figure the bridge checked field by field: a colour
// that passes, a part of the wrong compartment left off.
TEST_F(BrueckeSeiten, TheLeaderboardRowsDrawTheCheckedFigures) {
  anmelden();
  rangliste = Json{{"top", Json::array({{{"handle", "bo"}, {"words", 90}, {"avatar_farbe", "#22A06B"},
                                         {"brille", "kappe_krone"}, {"kappe", "kappe_krone"}}})},
                   {"you", {{"rank", 0}, {"words", 0}}}};
  QObject* s = seite("Rangliste");
  ruhig();
  ASSERT_EQ(teil(s, "ranglisteZeilen")->property("count").toInt(), 1);
  QObject* figur = teil(s, "zeilenFigur");
  ASSERT_NE(figur, nullptr);
  EXPECT_EQ(figur->property("farbe").toString(), "#22A06B");
  EXPECT_EQ(figur->property("brille").toString(), "");
  EXPECT_EQ(figur->property("kappe").toString(), "kappe_krone");
}

TEST_F(BrueckeSeiten, TheLeaderboardAsksASignedOutUserToSignIn) {
  QObject* s = seite("Rangliste");
  EXPECT_EQ(text(s, "ranglisteStand"), t("lb.join.login"));
  EXPECT_TRUE(gefragt().empty());
}

TEST_F(BrueckeSeiten, TheBattlePageShowsTheDuelAndAnswersAChallenge) {
  anmelden();
  battle = Json{{"g", {{"h", "bo"}, {"w", 12}}}, {"an", Json::array({{{"id", 7}, {"h", "cy"}}})}, {"grund", ""}};
  QObject* s = seite("Battle");
  ruhig();
  EXPECT_EQ(battles, 1) << "opening the page fetches";
  EXPECT_EQ(text(s, "battleGegner"), "bo");
  EXPECT_FALSE(teil(s, "battleRecht")->property("visible").toBool());

  klick(s, "annehmen_0");
  ruhig();
  ASSERT_FALSE(gesehen().empty());
  EXPECT_EQ(gesehen().front()["art"], "antwort");
  EXPECT_EQ(gesehen().front()["args"].value("ja", false), true);
  EXPECT_EQ(json_wert::als_text(gesehen().front()["args"].value("id", Json())), "7");

  // Typing searches after the quiet time; a hit is challenged for the
  // period chosen on the page.
  QObject* feld = teil(s, "battleSuchfeld");
  ASSERT_NE(feld, nullptr);
  feld->setProperty("text", "do");
  QMetaObject::invokeMethod(feld, "textEdited");
  takt->advance(std::chrono::milliseconds(fenster::Hauptbruecke::BATTLE_SUCHE_ENTPRELL_MS));
  ruhig();
  ASSERT_EQ(gesehen().size(), 2u);
  EXPECT_EQ(gesehen()[1], (Json{{"art", "suche"}, {"args", {{"q", "do"}}}}));
  QObject* monat = teil(s, "dauer_monat");
  monat->setProperty("checked", true);
  QMetaObject::invokeMethod(monat, "toggled");
  klick(s, "herausfordern_0");
  ruhig();
  ASSERT_EQ(gesehen().size(), 3u);
  EXPECT_EQ(gesehen()[2], (Json{{"art", "anfrage"}, {"args", {{"name", "dora"}, {"dauer", "monat"}}}}));
}

TEST_F(BrueckeSeiten, TheBattlePageStandsBackUntilTheTermsAreAccepted) {
  anmelden(false);
  QObject* s = seite("Battle");
  ruhig();
  EXPECT_TRUE(teil(s, "battleRecht")->property("visible").toBool());
  EXPECT_EQ(text(s, "battleRecht"), t("battle.legal"));
  EXPECT_EQ(battles, 0);
}

TEST_F(BrueckeSeiten, TheDictionaryPageSavesWhatItShowsForItsAccount) {
  QObject* gesperrt = seite("Woerterbuch");
  EXPECT_TRUE(teil(gesperrt, "woerterbuchGesperrt")->property("visible").toBool());
  EXPECT_FALSE(teil(gesperrt, "woerterbuchSpeichern")->property("enabled").toBool());

  anmelden();
  QObject* s = seite("Woerterbuch");
  EXPECT_FALSE(teil(s, "woerterbuchGesperrt")->property("visible").toBool());
  klick(s, "ersetzungNeu");
  for (const auto& [feld, wert] : {std::pair{"quelle_0", " kwor vel "}, std::pair{"ziel_0", "Quorvel"}}) {
    QObject* f = teil(s, feld);
    ASSERT_NE(f, nullptr);
    f->setProperty("text", QString::fromUtf8(wert));
    QMetaObject::invokeMethod(f, "editingFinished");
  }
  teil(s, "begriffe")->setProperty("text", "Brimo\n\n  Pelko ");
  // The preview shows the edit before it is saved.
  s->setProperty("probe", "ich mag kwor vel");
  EXPECT_EQ(text(s, "woerterbuchVorschau"), "ich mag Quorvel");
  EXPECT_TRUE(dictionary::load()["replacements"].empty());

  klick(s, "woerterbuchSpeichern");
  const Json gespeichert = dictionary::load();
  EXPECT_EQ(gespeichert["replacements"], (Json{{"kwor vel", "Quorvel"}}));
  EXPECT_EQ(gespeichert["terms"], Json::array({"Brimo", "Pelko"}));
  EXPECT_EQ(text(s, "woerterbuchMeldung"), t("dict.saved"));
}

TEST_F(BrueckeSeiten, TheTextPageChainsItsPreviewThroughTheChosenStyle) {
  QObject* s = seite("Text");
  const QString satz = QStringLiteral("aehm das treffen ist morgen");
  s->setProperty("satz", satz);
  s->setProperty("woerterbuch", fenster::als_qml(Json{{"replacements", Json::array({{{"source", "morgen"}, {"target", "heute"}}})}}));
  for (const char* stil : {"chat", "email"}) {
    b_->setStylePreset(stil);
    const QString zeichen = b_->previewPunctText(QVariantMap(), satz);
    QString gestylt = b_->styleSampleOf(stil, zeichen);
    EXPECT_EQ(text(s, "vorschauZeichen"), zeichen.toStdString());
    EXPECT_EQ(text(s, "vorschauStil"), gestylt.toStdString()) << stil;
    EXPECT_EQ(text(s, "vorschauWoerterbuch"), gestylt.replace("morgen", "heute").toStdString()) << stil;
  }
  EXPECT_NE(teil(s, "stil_chat"), nullptr);
}

TEST_F(BrueckeSeiten, TheLicenceBoardShowsATextAndOpensOnlyItsFolder) {
  QObject* s = seite("Lizenzen");
  ASSERT_FALSE(b_->lizenzOrdner().isEmpty()) << "the build ships the licence folder";
  klick(s, "lizenzText_software_0");
  const QVariantList liste = b_->lizenzen().toList();
  const auto software = std::find_if(liste.begin(), liste.end(), [](const QVariant& e) {
    return e.toMap().value("gruppe").toString() == "software";
  });
  ASSERT_NE(software, liste.end());
  const QString volltext = b_->lizenzText(software->toMap().value("lizenz").toString());
  ASSERT_FALSE(volltext.isEmpty());
  EXPECT_EQ(text(s, "lizenzVolltext"), volltext.toStdString());
  klick(s, "lizenzOrdner");
  EXPECT_EQ(platform::sim_shell_geoeffnet(), (std::vector<std::string>{b_->lizenzOrdner().toStdString()}));
}

TEST_F(BrueckeSeiten, TheDuelTilePutsAChallengeAway) {
  anmelden();
  b_->_apply_battle(Json{{"g", {{"h", "bo"}, {"w", 12}}}, {"an", Json::array({{{"id", "a1"}, {"h", "cy"}}})}});
  QObject* k = laden(QML / "startseite" / "DuellKachel.qml");
  EXPECT_NE(text(k, "duellStand").find("bo"), std::string::npos);
  EXPECT_TRUE(teil(k, "duellAnfrage")->property("visible").toBool());
  klick(k, "duellAnfrageWeg");
  EXPECT_TRUE(b_->_get_battle_anfragen_ein().toList().isEmpty());
  EXPECT_FALSE(teil(k, "duellAnfrage")->property("visible").toBool());
}

TEST_F(BrueckeSeiten, TheRankingTileFollowsTheWeeksAnswer) {
  QObject* k = laden(QML / "startseite" / "RanglistenKachel.qml");
  QObject* buddy = laden(QML / "startseite" / "BuddyZeile.qml");
  EXPECT_EQ(text(k, "kachelPlatz"), t("home.rank.none"));
  EXPECT_FALSE(buddy->property("text").toString().isEmpty());

  b_->_apply_leaderboard(Json{{"data",
                               {{"top", Json::array({{{"handle", "ana"}, {"words", 900}}, {{"handle", "ich"}, {"words", 500}}})},
                                {"you", {{"words", 500}, {"participants", 40}, {"percentile", 5}, {"handle", "ich"}}},
                                {"ahead", {{"handle", "ana"}, {"words", 900}, {"gap", 400}}}}},
                              {"demo", false},
                              {"error", false}});
  EXPECT_EQ(text(k, "kachelPlatz"), b_->trv("you.rank", QVariantMap{{"rank", 2}}).toStdString());
  EXPECT_EQ(text(k, "kachelFeld"), b_->trv("home.rank.field", QVariantMap{{"field", 40}}).toStdString() + " · " +
                                       b_->trv("home.rank.top", QVariantMap{{"pct", 5}}).toStdString());
  EXPECT_EQ(text(k, "kachelVorne"),
            b_->trv("home.rank.ahead", QVariantMap{{"gap", 400}, {"name", "ana"}}).toStdString());
  EXPECT_EQ(text(k, "kachelBuddy"), b_->_get_buddy_message().toStdString());

  // A failed answer empties the tile.
  b_->_apply_leaderboard(Json{{"data", Json::object()}, {"demo", false}, {"error", true}});
  EXPECT_EQ(text(k, "kachelPlatz"), t("home.rank.none"));
  EXPECT_FALSE(teil(k, "kachelVorne")->property("visible").toBool());
}

TEST_F(BrueckeSeiten, TheModelsPageHasOneRowPerModel) {
  QObject* s = seite("Modelle");
  const int zeilen = static_cast<int>(b_->modelleUebersicht().toList().size());
  EXPECT_GT(zeilen, 0);
  EXPECT_EQ(teil(s, "modellZeilen")->property("count").toInt(), zeilen);
}

// Statistics of the signed-in user bound for the bridge, with the words of
// some days before now.
std::shared_ptr<stats::Stats> statistik(const fs::path& datei, const std::vector<std::pair<int, long long>>& tage_woerter) {
  auto s = std::make_shared<stats::Stats>(datei, "anna");
  stats::binden(s);
  const double jetzt = std::chrono::duration<double>(local_time::current().time_since_epoch()).count();
  for (const auto& [vor, woerter] : tage_woerter) s->record(woerter, 10.0, jetzt - 86400.0 * vor);
  return s;
}

std::string lokaler_tag(int vor) {
  const std::time_t t = std::chrono::system_clock::to_time_t(local_time::current()) - std::time_t{86400} * vor;
  std::tm teile{};
  localtime_r(&t, &teile);
  char puffer[16];
  std::strftime(puffer, sizeof puffer, "%Y-%m-%d", &teile);
  return puffer;
}

TEST_F(BrueckeSeiten, TheStartTilesShowTheFiguresOfTheStatistics) {
  double jetzt = testing::utc(2026, 6, 3, 8);  // Wednesday 10:00 local
  testing::OrtszeitFest ortszeit(&jetzt);
  statistik(work() / "stats.json", {{2, 120}, {0, 30}});
  eintrag("erster Satz", 1740992700.0);
  eintrag("zweiter Satz", 1740992800.0);
  b_->refresh();
  ASSERT_EQ(b_->_get_words_today(), 30);

  QObject* zahlen = laden(QML / "startseite" / "ZahlenKachel.qml");
  EXPECT_EQ(text(zahlen, "zahlHeute"), b_->trv("home.words.today", QVariantMap{{"n", 30}}).toStdString());
  EXPECT_EQ(text(zahlen, "zahlWoche"), b_->trv("home.words.week", QVariantMap{{"n", b_->_get_words_week()}}).toStdString());
  EXPECT_EQ(text(zahlen, "zahlLevel"), b_->trv("home.level", QVariantMap{{"n", 1}}).toStdString());
  EXPECT_EQ(text(zahlen, "zahlXp"),
            b_->trv("home.level.progress", QVariantMap{{"into", 150}, {"span", 500}, {"pct", 30}}).toStdString());

  QObject* letzte = laden(QML / "startseite" / "LetzteDiktateKachel.qml");
  EXPECT_EQ(text(letzte, "letztesDiktat_0"), "zweiter Satz");
  EXPECT_FALSE(teil(letzte, "letzteDiktateLeer")->property("visible").toBool());

  QObject* karten = laden(QML / "startseite" / "StartKarten.qml");
  const QVariantMap stand = b_->_get_start_karten();
  EXPECT_EQ(text(karten, "zielStand"),
            b_->trv("home.goal.today", QVariantMap{{"n", 30}, {"ziel", stand.value("ziel")}}).toStdString());
  EXPECT_EQ(teil(karten, "kartenTage")->property("count").toInt(), 7);
}

// A field for every day of the window, nothing drawn before the first day
// the statistics know, and a calendar year on request.
TEST_F(BrueckeSeiten, TheActivityGridShowsTheDaysOfItsWindow) {
  double jetzt = testing::utc(2026, 6, 3, 8);  // Wednesday 10:00 local
  testing::OrtszeitFest ortszeit(&jetzt);
  statistik(work() / "stats.json", {{2, 120}, {0, 30}});
  QObject* k = laden(QML / "startseite" / "AktivitaetKachel.qml");
  const int fenster = static_cast<int>(b_->_get_aktivitaet().value("tage").toList().size());
  EXPECT_GE(fenster, 370);
  EXPECT_EQ(teil(k, "aktivitaetTage")->property("count").toInt(), fenster);
  EXPECT_FALSE(teil(k, "aktivitaetUnlesbar")->property("visible").toBool());
  const auto farbe = [&](int vor) {
    QObject* feld = teil(k, ("tag_" + lokaler_tag(vor)).c_str());
    return feld ? feld->property("color").value<QColor>() : QColor();
  };
  EXPECT_EQ(farbe(3).alpha(), 0) << "before the first day";
  EXPECT_EQ(farbe(2), QColor("#2356b8"));
  EXPECT_EQ(farbe(1), QColor("#1E222C")) << "a day without words";

  const int jahr = std::stoi(lokaler_tag(0).substr(0, 4));
  klick(k, ("jahr_" + std::to_string(jahr)).c_str());
  const int tage_im_jahr = static_cast<int>(b_->aktivitaetJahr(jahr).value("tage").toList().size());
  EXPECT_EQ(tage_im_jahr, 154) << "the current year ends today, 3 June";
  EXPECT_EQ(teil(k, "aktivitaetTage")->property("count").toInt(), tage_im_jahr);
  klick(k, "jahr_0");
  EXPECT_EQ(teil(k, "aktivitaetTage")->property("count").toInt(), fenster);
}

// On a Monday after a week with words the card shows that week; a week
// before without words gives no percentage; put away, it stays away.
TEST_F(BrueckeSeiten, TheWeeklyReviewShowsLastWeekUntilItIsPutAway) {
  double jetzt = testing::utc(2026, 6, 1, 8);  // Monday 10:00 local
  testing::OrtszeitFest ortszeit(&jetzt);
  statistik(work() / "stats.json", {{3, 200}, {4, 100}});
  QObject* k = laden(QML / "startseite" / "WochenrueckblickKachel.qml");
  ASSERT_TRUE(k->property("visible").toBool());
  EXPECT_EQ(text(k, "rueckblickWoerter"), b_->trv("home.review.words", QVariantMap{{"n", 300}, {"d", 2}}).toStdString());
  EXPECT_EQ(text(k, "rueckblickBester"),
            b_->trv("home.review.best", QVariantMap{{"tag", "2026-05-29"}, {"n", 200}}).toStdString());
  EXPECT_FALSE(teil(k, "rueckblickVergleich")->property("visible").toBool());
  klick(k, "wochenrueckblickZu");
  EXPECT_FALSE(k->property("visible").toBool());
  EXPECT_EQ(json_wert::als_text(cfg_.get("wochenrueckblick_gesehen", "")), "2026-06-01");
}

// Only a reached badge goes into the showcase, at most three, and taking
// one out is a click on it; a new showcase is published with the avatar.
TEST_F(BrueckeSeiten, TheBadgePageFillsTheShowcaseWithReachedBadges) {
  double jetzt = testing::utc(2026, 6, 3, 8);  // Wednesday 10:00 local
  testing::OrtszeitFest ortszeit(&jetzt);
  // A week in a row with 10 000 words: the word and the streak badge at bronze.
  statistik(work() / "stats.json", {{6, 9994}, {5, 1}, {4, 1}, {3, 1}, {2, 1}, {1, 1}, {0, 1}});
  b_->refresh();
  QObject* s = seite("Abzeichen");
  const QVariantMap stand = b_->_get_abzeichen_stand();
  ASSERT_EQ(stand.value("erreicht").toInt(), 2);
  EXPECT_EQ(text(s, "abzeichenZahl"), b_->trv("badges.count", stand).toStdString());
  EXPECT_FALSE(teil(s, "abzeichenTor")->property("visible").toBool());
  EXPECT_FALSE(teil(s, "vitrine_0")->property("enabled").toBool());

  const struct {
    const char* feld;
    const char* vitrine;
  } schritte[] = {{"abzeichen_woerter_bronze", "woerter:bronze"},
                  {"abzeichen_woerter_silber", "woerter:bronze"},
                  {"abzeichen_laengste_serie_bronze", "woerter:bronze,laengste_serie:bronze"},
                  {"vitrine_0", "laengste_serie:bronze"}};
  for (const auto& schritt : schritte) {
    klick(s, schritt.feld);
    EXPECT_EQ(json_wert::als_text(cfg_.get("abzeichen_vitrine", "")), schritt.vitrine) << schritt.feld;
  }
  EXPECT_TRUE(b_->avatar_upload_geplant());
  const QVariantList liste = b_->_get_abzeichen_liste();
  const auto serie = std::find_if(liste.begin(), liste.end(), [](const QVariant& a) {
    return a.toMap().value("familie") == "laengste_serie" && a.toMap().value("stufe") == "bronze";
  });
  ASSERT_NE(serie, liste.end());
  EXPECT_EQ(text(s, "vitrine_0"), serie->toMap().value("name").toString().toStdString());
}

TEST_F(BrueckeSeiten, AnAvatarChangeOnItsPageIsUploadedOnceThreeSecondsLater) {
  std::vector<Json> hochgeladen;
  b_->set_avatar_senden([&](const Json& body) {
    std::lock_guard lock(m);
    hochgeladen.push_back(body);
    return true;
  });
  QString frei;
  for (const QVariant& p : b_->_get_avatar_teile_stand())
    if (frei.isEmpty() && p.toMap().value("fach") == "brille" && p.toMap().value("tragbar").toBool())
      frei = p.toMap().value("teil").toString();
  ASSERT_FALSE(frei.isEmpty());
  const QString farbe = b_->_get_avatar_palette().at(2).toString();

  QObject* s = seite("Avatar");
  klick(s, "farbe_2");
  takt->advance(1000ms);
  klick(s, ("teil_" + frei.toStdString()).c_str());
  EXPECT_EQ(json_wert::als_text(cfg_.get("avatar_farbe", "")), farbe.toStdString());
  EXPECT_EQ(teil(s, "eigeneFigur")->property("brille").toString(), frei);
  takt->advance(2999ms);
  ruhig();
  EXPECT_TRUE(hochgeladen.empty());
  takt->advance(1ms);
  ruhig();
  {
    std::lock_guard lock(m);
    ASSERT_EQ(hochgeladen.size(), 1u);
    EXPECT_EQ(hochgeladen[0].value("avatar_farbe", ""), farbe.toStdString());
    EXPECT_EQ(hochgeladen[0].value("avatar_brille", ""), frei.toStdString());
  }
  // A second click takes the part off again.
  klick(s, ("teil_" + frei.toStdString()).c_str());
  EXPECT_EQ(json_wert::als_text(cfg_.get("avatar_brille", "")), "");
  EXPECT_EQ(teil(s, "eigeneFigur")->property("brille").toString(), "");
}

// Held back, the sheet stays shut and draws nothing; let through, it gives
// the figure a colour; later closes it for good.
TEST_F(BrueckeSeiten, TheAvatarStartSheetWaitsWhileHeldBackAndClosesForGood) {
  anmelden();
  QObject* blatt = laden(QML / "avatar" / "AvatarStartBlatt.qml", {{"zurueckgehalten", true}});
  ASSERT_TRUE(b_->_get_avatar_start_faellig());
  EXPECT_FALSE(blatt->property("visible").toBool());
  EXPECT_EQ(b_->_get_avatar_farbe(), "");

  blatt->setProperty("zurueckgehalten", false);
  EXPECT_TRUE(blatt->property("visible").toBool());
  EXPECT_TRUE(b_->_get_avatar_palette().contains(b_->_get_avatar_farbe()));

  klick(blatt, "avatarStartSpaeter");
  EXPECT_FALSE(blatt->property("visible").toBool());
  EXPECT_FALSE(b_->_get_avatar_start_faellig());
  EXPECT_EQ(cfg_.get("avatar_start_gezeigt", false), true);
}

// A monitor that measures the own process and finds no figure of the
// graphics card.
std::shared_ptr<monitor::ResourceMonitor> ohne_grafikkarte() {
  monitor::GpuWege g;
  g.zaehler_bauen = []() -> std::unique_ptr<monitor::Zaehler> { return nullptr; };
  g.wmi_prozent = [] { return std::optional<double>(); };
  g.vorhanden = [] { return std::optional(true); };
  return std::make_shared<monitor::ResourceMonitor>(
      monitor::ResourceMonitor::Optionen{.active = true, .prozesse = testing::stille_prozessquellen(), .gpu = g, .interval = 600.0});
}

// The tile measures only while it is on a shown window, and a figure that
// was not measured reads as such, never as 0.
TEST_F(BrueckeSeiten, TheLoadTileMeasuresOnAShownWindowAndShowsAMissingFigureAsMissing) {
  cfg_.set("auslastung_anzeige", true);
  std::shared_ptr<monitor::ResourceMonitor> mon;
  b_->set_auslastung_monitor_bau([&] { return mon = ohne_grafikkarte(); });
  QObject* k = laden(QML / "startseite" / "AuslastungKachel.qml");
  EXPECT_TRUE(k->property("visible").toBool());
  EXPECT_EQ(mon, nullptr) << "off a window nothing is measured";
  EXPECT_EQ(text(k, "auslastungWert_cpu"), t("load.missing"));
  EXPECT_EQ(text(k, "auslastungWert_gpu"), t("load.missing"));
  EXPECT_EQ(text(k, "auslastungGrund"), t("load.na.gpu"));

  QQuickWindow fenster;
  qobject_cast<QQuickItem*>(k)->setParentItem(fenster.contentItem());
  fenster.show();
  QCoreApplication::processEvents();
  ASSERT_NE(mon, nullptr);
  EXPECT_TRUE(b_->auslastung_takt_laeuft());
  ASSERT_TRUE(testing::warte_bis([&] { return mon->ticks() >= 2; }));
  takt->advance(std::chrono::milliseconds(2000));
  EXPECT_EQ(text(k, "auslastungWert_cpu"), "0 %");
  EXPECT_EQ(text(k, "auslastungWert_gpu"), t("load.missing"));
  klick(k, "auslastungAusklappen");
  EXPECT_EQ(text(k, "auslastungRam"), b_->trv("load.ram", QVariantMap{{"wert", "1.0 GB"}}).toStdString());
  EXPECT_EQ(text(k, "auslastungVram"), b_->trv("load.vram", QVariantMap{{"wert", t("load.missing").c_str()}}).toStdString());

  fenster.hide();
  QCoreApplication::processEvents();
  EXPECT_FALSE(b_->auslastung_takt_laeuft());
  qobject_cast<QQuickItem*>(k)->setParentItem(nullptr);
}

// The settings page edits a draft: a changed value is stored only by the
// save, and only what changed goes to the bridge; the reset brings the
// factory value back after its question.
TEST_F(BrueckeSeiten, TheSettingsPageStoresWhatWasChangedOnSave) {
  cfg_.set("sound_volume", 40);
  QObject* s = seite("Einstellungen");
  reiter(s, "toene");
  EXPECT_FALSE(teil(s, "einstellungenSpeichern")->property("enabled").toBool()) << "nothing changed yet";
  std::vector<QVariantMap> gespeichert;
  QObject::connect(b_.get(), &fenster::Hauptbruecke::settingsSaved, [&](const QVariantMap& w) { gespeichert.push_back(w); });

  umschalten(s, "toeneAn", false);
  EXPECT_EQ(cfg_.get("beep", true), true) << "a draft until saved";
  ASSERT_TRUE(teil(s, "einstellungenSpeichern")->property("enabled").toBool());
  klick(s, "einstellungenSpeichern");
  EXPECT_EQ(cfg_.get("beep", true), false);
  EXPECT_EQ(cfg_.get("sound_volume", 0), 40) << "untouched values stay";
  ASSERT_EQ(gespeichert.size(), 1u);
  EXPECT_TRUE(sichtbar(s, "einstellungenGespeichert"));
  EXPECT_FALSE(teil(s, "einstellungenSpeichern")->property("enabled").toBool());
  EXPECT_FALSE(teil(s, "toeneAn")->property("checked").toBool()) << "the page shows the stored record";

  reiter(s, "allgemein");
  klick(s, "einstellungenZuruecksetzen");
  EXPECT_TRUE(sichtbar(s, "zuruecksetzenFrage"));
  EXPECT_EQ(cfg_.get("sound_volume", 0), 40) << "only after the question";
  klick(s, "zuruecksetzenJa");
  EXPECT_FALSE(sichtbar(s, "zuruecksetzenFrage"));
  EXPECT_EQ(cfg_.get("sound_volume", 0), 100);
  EXPECT_EQ(cfg_.get("beep", false), true);
}

// A save made elsewhere (here the bridge's own) reloads the page but keeps
// the edits that are not saved yet.
TEST_F(BrueckeSeiten, TheSettingsPageKeepsItsDraftWhenSomethingElseSaves) {
  QObject* s = seite("Einstellungen");
  reiter(s, "diktat");
  umschalten(s, "aufnahmeLimit", false);
  b_->saveSettings(QVariantMap{{"sound_volume", 55}});
  EXPECT_EQ(s->property("entwurf").toMap().value("sound_volume").toInt(), 55);
  EXPECT_FALSE(s->property("entwurf").toMap().value("aufnahme_limit_aktiv").toBool());
  EXPECT_TRUE(teil(s, "einstellungenSpeichern")->property("enabled").toBool());
  klick(s, "einstellungenSpeichern");
  EXPECT_EQ(cfg_.get("aufnahme_limit_aktiv", true), false);
}

// A shortcut recorded from the page comes through the hooks, shows while it
// is held, and becomes the setting with the save; the cancel button ends a
// recording.
TEST_F(BrueckeSeiten, AShortcutCapturedOnTheSettingsPageIsSaved) {
  auto desk = std::make_shared<platform::sim::Desktop>();
  platform::SimulatedDesktopScope scope{desk};
  desk->user_activates(desk->add_window({}));
  QObject* s = seite("Einstellungen");
  reiter(s, "diktat");

  klick(s, "kuerzelPttAufnehmen");
  EXPECT_TRUE(b_->hotkey_aufnahme_laeuft());
  EXPECT_EQ(text(s, "kuerzelPttWert"), t("set.kuerzel.druecken"));
  EXPECT_TRUE(sichtbar(s, "kuerzelAbbrechen"));
  desk->user_key(platform::VK_LCONTROL, true);
  desk->user_key('A', true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return text(s, "kuerzelPttWert") == "ctrl+a"; }, 10000));
  desk->user_key('A', false);
  desk->user_key(platform::VK_LCONTROL, false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !sichtbar(s, "kuerzelAbbrechen"); }, 10000));
  EXPECT_FALSE(b_->hotkey_aufnahme_laeuft());
  EXPECT_EQ(text(s, "kuerzelPttWert"), "ctrl+a");
  EXPECT_NE(cfg_.get("ptt_key", ""), "ctrl+a") << "a draft until saved";
  klick(s, "einstellungenSpeichern");
  EXPECT_EQ(cfg_.get("ptt_key", ""), "ctrl+a");

  const std::string vorher = text(s, "kuerzelToggleWert");
  klick(s, "kuerzelToggleAufnehmen");
  ASSERT_TRUE(b_->hotkey_aufnahme_laeuft());
  klick(s, "kuerzelAbbrechen");
  QCoreApplication::processEvents();
  EXPECT_FALSE(b_->hotkey_aufnahme_laeuft());
  EXPECT_FALSE(sichtbar(s, "kuerzelAbbrechen"));
  EXPECT_EQ(text(s, "kuerzelToggleWert"), vorher);
  EXPECT_FALSE(teil(s, "einstellungenSpeichern")->property("enabled").toBool());
}

// The one autostart question: a no stores the answer, keeps the wish and
// hides the question.
TEST_F(BrueckeSeiten, TheAutostartQuestionIsAnsweredOnce) {
  QObject* s = seite("Einstellungen");
  ASSERT_EQ(sichtbar(s, "autostartFrage"), b_->autostartFrageNoetig());
  if (!b_->autostartFrageNoetig()) GTEST_SKIP() << "autostart already works here";
  klick(s, "autostartNein");
  EXPECT_EQ(cfg_.get("autostart_gefragt", false), true);
  EXPECT_EQ(cfg_.get("autostart", false), false);
  EXPECT_FALSE(sichtbar(s, "autostartFrage"));
  EXPECT_FALSE(b_->autostartFrageNoetig());
}

// The error notice card shows the notice due now and closes it; it stays
// away while a dictation runs.
TEST_F(BrueckeSeiten, TheErrorNoticeCardShowsTheNoticeAndClosesIt) {
  fehlerhinweis::zuruecksetzen();
  QObject* k = laden(QML / "FehlerHinweisKarte.qml");
  EXPECT_FALSE(k->property("visible").toBool());
  ASSERT_TRUE(fehlerhinweis::zeigen("E42", "", true, std::string("K-7"), "fehlerhinweis.text.haenger"));
  QCoreApplication::processEvents();
  EXPECT_TRUE(k->property("visible").toBool());
  EXPECT_EQ(text(k, "fehlerHinweisText"), t("fehlerhinweis.text.haenger"));
  EXPECT_EQ(text(k, "fehlerHinweisCode"), b_->trv("fehlerhinweis.code", QVariantMap{{"code", "E42"}}).toStdString());
  // Signed out: no report is offered, the card says why.
  EXPECT_FALSE(sichtbar(k, "fehlerHinweisMelden"));
  EXPECT_EQ(text(k, "fehlerHinweisStand"), t("fehlerhinweis.anmelden"));

  b_->set_state("recording");
  EXPECT_FALSE(k->property("visible").toBool());
  b_->set_state("idle");
  EXPECT_TRUE(k->property("visible").toBool());

  klick(k, "fehlerHinweisSchliessen");
  QCoreApplication::processEvents();
  EXPECT_FALSE(fehlerhinweis::aktuell().has_value());
  EXPECT_FALSE(k->property("visible").toBool());
  fehlerhinweis::zuruecksetzen();
}

// The privacy tab's switch reaches the consent: signed out it says that a
// sign-in is needed and starts nothing.
TEST_F(BrueckeSeiten, TheDiagnosticSwitchNeedsASignIn) {
  QObject* s = seite("Einstellungen");
  reiter(s, "datenschutz");
  EXPECT_EQ(text(s, "diagnoseStand"), t("set.diagnose.abgemeldet"));
  b_->setDiagnosticConsent(true);
  QCoreApplication::processEvents();
  EXPECT_EQ(text(s, "diagnoseFehler"), t("fehlermelden.err.anmelden"));
  EXPECT_FALSE(sichtbar(s, "diagnoseLaeuft"));
}

// The ladder tab shows the ladder's rungs and the running one, and a chosen
// rung is saved as its number.
TEST_F(BrueckeSeiten, TheLadderTabShowsTheRungsAndSavesTheChoice) {
  QObject* s = seite("Einstellungen");
  reiter(s, "nachbearbeitung");
  const QVariantMap leiter = b_->leiterInfo().toMap();
  EXPECT_EQ(teil(s, "leiterSprossen")->property("count").toInt(), leiter.value("sprossen").toList().size());
  EXPECT_EQ(text(s, "leiterLaeuft"), QString::fromStdString(t("set.leiter.laeuft"))
                                         .replace("{titel}", leiter.value("titel").toString())
                                         .toStdString());
  // The dictation reports the live pre-recognition as the settings say.
  b_->set_settings_reader([this] { return cfg_.kopie(); });
  b_->meldeMitlaufStand();
  EXPECT_EQ(text(s, "mitlaufStand"), t("set.mitlauf.an"));
  cfg_.set("mitlaufen_gedrosselt", true);
  cfg_.set("mitlauf_gedrosselt_grund", "akku");
  b_->meldeMitlaufStand();
  EXPECT_EQ(text(s, "mitlaufStand"), t("set.mitlauf.gedrosselt") + " (akku)");

  QObject* wahl = teil(s, "leiterWahl");
  ASSERT_NE(wahl, nullptr);
  const int n = wahl->property("count").toInt();
  ASSERT_GE(n, 2) << "automatic and at least the rules rung";
  wahl->setProperty("currentIndex", 1);
  QMetaObject::invokeMethod(wahl, "activated", Q_ARG(int, 1));
  klick(s, "einstellungenSpeichern");
  const auto cleanup = cfg_.get("cleanup", nlohmann::ordered_json::object());
  EXPECT_EQ(cleanup.value("sprosse", ""), "1");
}

// A choice stored by the rung's key shows as that rung, not as automatic.
TEST_F(BrueckeSeiten, TheLadderPickerShowsAChoiceStoredByKey) {
  cfg_.set("cleanup", nlohmann::ordered_json{{"sprosse", "regeln"}});
  EXPECT_EQ(b_->leiterInfo().toMap().value("gewaehlt").toString(), "1");
  QObject* s = seite("Einstellungen");
  reiter(s, "nachbearbeitung");
  QObject* wahl = teil(s, "leiterWahl");
  ASSERT_NE(wahl, nullptr);
  EXPECT_EQ(wahl->property("currentValue").toString(), "1");
  cfg_.set("cleanup", nlohmann::ordered_json{{"sprosse", "keine"}});
  EXPECT_EQ(b_->leiterInfo().toMap().value("gewaehlt").toString(), "auto") << "a text that names no rung";
}

// The level half of the microphone page speaks the interface language and
// follows a change of it.
TEST_F(BrueckeSeiten, TheMicrophonePageSpeaksTheInterfaceLanguage) {
  const std::string vorher = ui::i18n::current();
  b_->setLanguage(QStringLiteral("en"));
  QObject* s = laden(QML / "MikrofonSeite.qml");
  EXPECT_EQ(text(s, "mikroReglerTitel"), "Microphone (not available)");
  EXPECT_EQ(text(s, "mikroReglerTesten"), "Test the microphone");
  b_->setLanguage(QStringLiteral("de"));
  QCoreApplication::processEvents();
  EXPECT_EQ(text(s, "mikroReglerTesten"), "Mikrofon testen");
  b_->setLanguage(QString::fromStdString(vorher));
}

// The microphone checks lead through the five-step probe: each step is one
// measurement of the bridge, the third ends in the verdict. Without a
// microphone every step hears nothing, so the verdict is "stumm".
TEST_F(BrueckeSeiten, TheMicrophoneChecksLeadThroughTheFiveSteps) {
  QObject* m = laden(QML / "MikrofonPruefung.qml");
  ruhig();
  EXPECT_EQ(text(m, "mikroSchrittText"), t("mikro.schritt.0"));
  klick(m, "mikroSchritteStart");
  for (const char* schritt : {"1", "2", "3"}) {
    EXPECT_EQ(text(m, "mikroSchrittText"), t((std::string("mikro.schritt.") + schritt).c_str())) << schritt;
    klick(m, "mikroSchrittLos");
    ruhig();
    ASSERT_TRUE(QTest::qWaitFor([&] { return b_->mikroProbeStand() != "laeuft"; }, 10000)) << schritt;
  }
  EXPECT_EQ(b_->mikroProbeSchrittFertig(), "leise");
  EXPECT_EQ(text(m, "mikroSchrittText"), t("mikro.schritt.4"));
  EXPECT_EQ(b_->mikroUrteil(), "stumm");
  EXPECT_EQ(text(m, "mikroSchrittUrteil"), t("mikro.urteil.stumm"));

  // The sound check's one finding comes back as its sentence.
  QVariantMap befund;
  QObject::connect(b_.get(), &fenster::Hauptbruecke::mikrofonBefund, [&](const QVariant& v) { befund = v.toMap(); });
  klick(m, "mikroTonPruefen");
  EXPECT_FALSE(teil(m, "mikroTonPruefen")->property("enabled").toBool()) << "one check at a time";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !befund.isEmpty(); }, 20000));
  ruhig();
  QCoreApplication::processEvents();
  ASSERT_FALSE(befund.value("schluessel").toString().isEmpty());
  EXPECT_EQ(text(m, "mikroBefund"), t(befund.value("schluessel").toString().toUtf8().constData()));
  EXPECT_TRUE(teil(m, "mikroTonPruefen")->property("enabled").toBool());

  // The automatic sensitivity switch lands on the bridge.
  umschalten(m, "mikroAutoEmpfindlichkeit", false);
  EXPECT_FALSE(b_->mikroSchwelleAuto());
  EXPECT_TRUE(sichtbar(m, "mikroSchwelleRegler"));
  umschalten(m, "mikroAutoEmpfindlichkeit", true);
  EXPECT_TRUE(b_->mikroSchwelleAuto());
}

// The Discord set-up card builds the service for the page's draft and
// marks the dialog open while it shows (the dictation holds no mute key
// then); closing it clears the mark.
TEST_F(BrueckeSeiten, TheDiscordSetUpCardBuildsTheServiceForTheDraftAndMarksItOpen) {
  QObject* s = seite("Einstellungen");
  s->setProperty("entwurf", QVariantMap{{"ptt_key", "ctrl+shift"}, {"toggle_key", "ctrl+alt+space"}});
  QObject* karte = teil(s, "discordDialog");
  ASSERT_NE(karte, nullptr);
  ASSERT_TRUE(QMetaObject::invokeMethod(karte, "oeffnen"));
  EXPECT_TRUE(karte->property("visible").toBool());
  EXPECT_TRUE(b_->discord_setup_open());
  ASSERT_TRUE(b_->discord_setup_values().has_value());
  EXPECT_EQ(b_->discord_setup_values()->value("ptt_key", ""), "ctrl+shift");
  EXPECT_EQ(karte->property("dienst").value<QObject*>(), b_->discordSetup());

  klick(s, "discordSchliessen");
  EXPECT_FALSE(karte->property("visible").toBool());
  EXPECT_FALSE(b_->discord_setup_open());
  EXPECT_NE(cfg_.get("ptt_key", ""), "ctrl+shift") << "the set-up never saves the draft";
}

}  // namespace
}  // namespace quorvel::start

namespace quorvel::start {
namespace {

// The speed card measures this PC again through the bridge, one run at a
// time, shows the run's progress and then the card as the new measurement
// reads it, with the recogniser question that a measurement of this run
// opens; a failed run says so and lets the button go again.
TEST_F(BrueckeSeiten, TheSpeedCardMeasuresAgainAndThenAsksForTheRecogniser) {
  std::mutex m;
  std::vector<std::shared_future<Json>> ausgaenge;
  std::vector<std::promise<Json>> enden(2);
  for (auto& e : enden) ausgaenge.push_back(e.get_future().share());
  std::vector<std::thread> faeden;
  int laeufe = 0;
  b_->set_optimierung({
      .config = &cfg_,
      .messen =
          [&](const std::function<void(const std::string&, int)>& melden, std::stop_token) {
            std::shared_future<Json> ende;
            {
              const std::lock_guard l(m);
              ende = ausgaenge.at(static_cast<std::size_t>(laeufe - 1));
            }
            melden("measure", 75);
            const Json patch = ende.get();
            if (patch.is_string()) throw std::runtime_error(patch.get<std::string>());
            return patch;
          },
      .im_hintergrund =
          [&](std::function<void(std::stop_token)> arbeit) {
            const std::lock_guard l(m);
            ++laeufe;
            faeden.emplace_back([arbeit = std::move(arbeit)] { arbeit({}); });
            return true;
          },
      .spaeter = {},
  });
  const auto warte = [&](const std::function<bool()>& fertig) {
    return testing::warte_bis([&] {
      QCoreApplication::processEvents();
      return fertig();
    });
  };
  QObject* s = seite("Einstellungen");
  reiter(s, "diktat");
  QObject* k = teil(s, "leistungKarte");
  ASSERT_NE(k, nullptr);
  EXPECT_FALSE(sichtbar(k, "leistungModellFrage")) << "no measurement of this run yet";

  klick(k, "leistungNeuMessen");
  klick(k, "leistungNeuMessen");
  EXPECT_TRUE(b_->isOptimizing());
  EXPECT_FALSE(teil(k, "leistungNeuMessen")->property("enabled").toBool());
  ASSERT_TRUE(warte([&] { return text(k, "leistungFortschritt").find("75") != std::string::npos; }));
  EXPECT_TRUE(sichtbar(k, "leistungFortschritt"));
  enden[0].set_value(Json{{"backend", "faster-whisper"}, {"tier", "T2"}, {"bench_status", "ok"},
                          {"t_fenster_s", 1.2}, {"perf_klasse", "B"}});
  ASSERT_TRUE(warte([&] { return !b_->isOptimizing() && teil(k, "leistungNeuMessen")->property("enabled").toBool(); }));
  {
    const std::lock_guard l(m);
    EXPECT_EQ(laeufe, 1) << "a second click while measuring starts nothing";
  }
  EXPECT_EQ(cfg_.get("tier", std::string()), "T2");
  EXPECT_FALSE(sichtbar(k, "leistungFortschritt"));
  EXPECT_EQ(text(k, "leistungStufe"),
            b_->satz("perf.karte.stufe").replace("{stufe}", "T2").toStdString() + " · " + t("perf.karte.bewertung.good"));
  EXPECT_EQ(text(k, "leistungText"), b_->perfInfo().value("text").toString().toStdString());
  EXPECT_TRUE(sichtbar(k, "leistungModellFrage"));
  EXPECT_TRUE(teil(k, "leistungModell_pelko")->property("checked").toBool());

  klick(k, "leistungNeuMessen");
  enden[1].set_value(Json("kaputt"));
  ASSERT_TRUE(warte([&] { return sichtbar(k, "leistungFehler"); }));
  EXPECT_EQ(text(k, "leistungFehler"), t("common.error"));
  EXPECT_TRUE(teil(k, "leistungNeuMessen")->property("enabled").toBool());
  for (auto& f : faeden) f.join();
}

}  // namespace
}  // namespace quorvel::start
