// The main window's lines and cards, the account page, the update and
// message-log sections and the set-up view, loaded in the program's own
// window over its real bridge: every view in its states gives no QML
// warning, and the controls act through the bridge.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QColor>
#include <QDateTime>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QQuickWindow>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "../account/konto_ops_fixture.h"
#include "account/account.h"
#include "app/fenster/hauptfenster.h"
#include "app/verdrahtung/zeitgeber.h"
#include "app_test_support.h"
#include "core/config.h"
#include "models/asr_upgrade/asr_upgrade.h"
#include "records/history/history.h"
#include "records/rettung/rettung.h"
#include "records/stats.h"
#include "ui/widgets/i18n.h"

namespace quorvel::start {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

class QmlAnsichten : public testing::KontoOpsTest {
 protected:
  void SetUp() override {
    KontoOpsTest::SetUp();
    testing::widget_app();
    config::config_path_neu_bestimmen();
    account::set_rescue_owner_quelle([] { return std::string("account:anna"); });
    fenster_ = std::make_unique<fenster::Hauptfenster>();
    b = fenster_->backend();
    ASSERT_NE(b, nullptr);
    cfg_ = std::make_unique<config::Config>();
    b->set_config(cfg_.get());
    b->set_zeitgeber(std::shared_ptr<verdrahtung::Zeitgeber>(verdrahtung::uhr_zeitgeber(uhr_)));
    win = fenster_->_hauptfenster_bauen();
    ASSERT_NE(win, nullptr);
    win->resize(1100, 900);
    win->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(win));
  }
  void TearDown() override {
    if (b) b->arbeit_beenden(std::chrono::seconds(10));
    for (auto& f : faeden_) f.join();
    if (fenster_) {
      for (const QQmlError& w : fenster_->warnings()) ADD_FAILURE() << w.toString().toStdString();
    }
    fenster_.reset();
    account::set_rescue_owner_quelle({});
    KontoOpsTest::TearDown();
  }

  // By the visual tree, so repeater entries and loaded pages are found too.
  static QQuickItem* suchen(QQuickItem* in, const QString& name) {
    if (in->objectName() == name) return in;
    for (QQuickItem* kind : in->childItems()) {
      if (QQuickItem* treffer = suchen(kind, name)) return treffer;
    }
    return nullptr;
  }
  QQuickItem* element(const QString& name, QQuickWindow* in = nullptr) const {
    return suchen((in ? in : win)->contentItem(), name);
  }
  bool zu_sehen(const QString& name, QQuickWindow* in = nullptr) const {
    QQuickItem* item = element(name, in);
    return item && item->isVisible();
  }
  QString text_von(const QString& name) const {
    QQuickItem* item = element(name);
    return item ? item->property("text").toString() : QString();
  }
  // Events until `fertig` holds (failsafe only; nothing here waits on time).
  static bool bis(const std::function<bool()>& fertig) {
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fertig()) {
      if (std::chrono::steady_clock::now() > ende) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
  }
  // A click at the control's middle once the window has laid itself out.
  void klicken(const QString& name, QQuickWindow* in = nullptr) {
    QQuickWindow* w = in ? in : win;
    ASSERT_TRUE(QQuickTest::qWaitForPolish(w));
    QQuickItem* item = element(name, w);
    ASSERT_NE(item, nullptr) << name.toStdString();
    ASSERT_TRUE(item->isVisible()) << name.toStdString();
    ASSERT_TRUE(item->isEnabled()) << name.toStdString();
    const QPointF mitte = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(w, Qt::LeftButton, {}, mitte.toPoint());
    QCoreApplication::processEvents();
  }
  // A page is built in slices between events: until its loader stands ready.
  bool seite_steht() const {
    QQuickItem* lader = element(QStringLiteral("seitenLader"));
    return lader && lader->property("status").toInt() != 2;  // Loader.Loading
  }
  void seite(const QString& name) {
    win->setProperty("page", name);
    QCoreApplication::processEvents();
    ASSERT_TRUE(bis([&] { return seite_steht(); })) << name.toStdString();
  }
  QString satz(const char* key) const { return b->satz(QString::fromLatin1(key)); }
  // Where a control stands in the window: its left and right edge.
  qreal links(const QString& name) const {
    QQuickItem* item = element(name);
    return item ? item->mapToScene(QPointF(0, 0)).x() : -1;
  }
  qreal rechts(const QString& name) const {
    QQuickItem* item = element(name);
    return item ? item->mapToScene(QPointF(item->width(), 0)).x() : -1;
  }
  // The control's own click, for controls below the page's first screen.
  void ausloesen(const QString& name) {
    QQuickItem* item = element(name);
    ASSERT_NE(item, nullptr) << name.toStdString();
    ASSERT_TRUE(item->isVisible() && item->isEnabled()) << name.toStdString();
    ASSERT_TRUE(QMetaObject::invokeMethod(item, "clicked"));
  }
  QString gerettet() {
    rettung::SichernAngaben a;
    a.grund = "D-401";
    a.owner_key = "account:anna";
    const auto p = rettung::sichere(std::vector<float>(16000, 0.1f), a);
    return p ? QString::fromStdString(fs::canonical(*p).string()) : QString();
  }

  std::shared_ptr<platform::VirtualClock> uhr_ = std::make_shared<platform::VirtualClock>();
  std::unique_ptr<config::Config> cfg_;
  std::unique_ptr<fenster::Hauptfenster> fenster_;
  fenster::Hauptbruecke* b = nullptr;
  QQuickWindow* win = nullptr;
  std::vector<std::thread> faeden_;
};

TEST_F(QmlAnsichten, ThePagesLoadInTheWindowSignedOutAndInTheFarewell) {
  const struct {
    const char* seite;
    const char* wurzel;
  } seiten[] = {{"Konto", "kontoSeite"},
                {"einstellungen/UpdateInhalt", "updateEinstellungen"},
                {"einstellungen/MeldungsLogInhalt", "meldungsLog"}};
  for (const auto& s : seiten) {
    seite(QString::fromLatin1(s.seite));
    ASSERT_TRUE(bis([&] { return zu_sehen(QString::fromLatin1(s.wurzel)); })) << s.seite;
  }

  // Signed out, the account page leads to the sign-in view and shows nothing of an account.
  seite("Konto");
  ASSERT_TRUE(bis([&] { return zu_sehen("kontoAnmelden"); }));
  for (const char* teil : {"kontoGeraete", "kontoExport", "kontoZweiFaktor", "kontoLoeschen", "kontoAbmelden", "kontoAbschied"}) {
    EXPECT_FALSE(zu_sehen(QString::fromLatin1(teil))) << teil;
  }
  ASSERT_NO_FATAL_FAILURE(klicken("kontoAnmelden"));
  EXPECT_TRUE(b->loginVisible());
  b->closeLogin();

  // The farewell holds the end of the sign-out until the page confirms it.
  QSignalSpy beendet(b, &fenster::Hauptbruecke::logoutFinished);
  b->_apply_konto_geloescht(
      Json{{"phase", "done"}, {"email", "anna@example.org"}, {"vorgemerkt", true}, {"faellig_at", 1900000000}});
  ASSERT_TRUE(bis([&] { return zu_sehen("kontoAbschied"); }));
  EXPECT_TRUE(zu_sehen("kontoWiderrufen"));
  EXPECT_FALSE(zu_sehen("kontoAnmelden"));
  EXPECT_EQ(beendet.count(), 0);
  ASSERT_NO_FATAL_FAILURE(klicken("kontoAbschiedSchliessen"));
  EXPECT_EQ(beendet.count(), 1);
  EXPECT_TRUE(bis([&] { return !zu_sehen("kontoAbschied"); }));
}

TEST_F(QmlAnsichten, TheAccountPageShowsTheSetUpCodeAndSendsTheFirstCode) {
  anmelden("anna");
  skript("/me", {{200, {{"ok", true}, {"twofa_enabled", false}}}});
  b->refreshAccount();
  seite("Konto");
  ASSERT_TRUE(bis([&] { return zu_sehen("kontoZweiFaktor"); }));
  EXPECT_FALSE(zu_sehen("kontoAnmelden"));
  EXPECT_TRUE(zu_sehen("kontoAbmelden"));
  // The page asked for the state on opening; its answer comes first.
  ASSERT_TRUE(bis([&] { return b->_get_twofa_state().contains("enabled") && !b->_get_twofa_state().value("busy").toBool(); }));
  const std::string adresse = "otpauth://totp/Quorvel:anna?secret=JBSWY3DPEHPK3PXP&issuer=Quorvel";
  b->_apply_twofa_result(Json{{"busy", false},
                              {"enabled", false},
                              {"secret", "JBSWY3DPEHPK3PXP"},
                              {"otpauth", adresse},
                              {"qr", fenster::Hauptbruecke::_qr_matrix(adresse)},
                              {"enrolling", true},
                              {"error", ""}});
  ASSERT_TRUE(bis([&] { return zu_sehen("zweiFaktorQr"); }));
  EXPECT_EQ(text_von("zweiFaktorGeheimnis"), "JBSWY3DPEHPK3PXP");
  EXPECT_FALSE(zu_sehen("zweiFaktorEinrichten"));

  skript("/2fa/verify", {{200, {{"enabled", true}, {"backup_codes", Json::array({"a1", "b2"})}}}});
  QQuickItem* code = element("zweiFaktorCode");
  ASSERT_NE(code, nullptr);
  code->setProperty("text", " 123456 ");
  // The section lies below the page's first screen: the button's own signal.
  QQuickItem* bestaetigen = element("zweiFaktorBestaetigen");
  ASSERT_NE(bestaetigen, nullptr);
  ASSERT_TRUE(bestaetigen->isVisible() && bestaetigen->isEnabled());
  ASSERT_TRUE(QMetaObject::invokeMethod(bestaetigen, "clicked"));
  EXPECT_TRUE(b->_get_twofa_state().value("busy").toBool()) << "the click reached the bridge";
  EXPECT_TRUE(text_von("zweiFaktorCode").isEmpty()) << "no code stays in the field";

  // An export without a password fails at once, in words the page has.
  QQuickItem* exportieren = element("kontoExportStarten");
  ASSERT_NE(exportieren, nullptr);
  ASSERT_TRUE(QMetaObject::invokeMethod(exportieren, "clicked"));
  ASSERT_TRUE(bis([&] { return b->_get_account_export_state().value("phase").toString() == "fehler"; }));
  EXPECT_EQ(b->_get_account_export_state().value("code").toString(), "reauth_failed");
  EXPECT_TRUE(bis([&] { return text_von("kontoExportStand") == satz("konto.err.reauth_failed"); }));
}

TEST_F(QmlAnsichten, TheUpdateSectionShowsTheCheckStateAndSetsTheMode) {
  seite("einstellungen/UpdateInhalt");
  ASSERT_TRUE(bis([&] { return zu_sehen("updateEinstellungen"); }));
  const struct {
    const char* lage;
    const char* satz;
  } faelle[] = {{"unerreichbar", "set.update.unerreichbar"}, {"aktuell", "set.update.aktuell"}};
  for (const auto& f : faelle) {
    b->_on_update_lage(QString::fromLatin1(f.lage));
    EXPECT_TRUE(bis([&] { return text_von("updateStand") == satz(f.satz); })) << f.lage;
  }
  EXPECT_FALSE(zu_sehen("updateAngebot"));
  ASSERT_TRUE(bis([&] { return zu_sehen("updateModus_manual"); }));
  ASSERT_NO_FATAL_FAILURE(klicken("updateModus_manual"));
  EXPECT_EQ(b->_get_update_mode(), "manual");
  EXPECT_TRUE(bis([&] { return element("updateModus_manual")->property("checked").toBool(); }));
  EXPECT_FALSE(element("updateModus_ask")->property("checked").toBool());
}

TEST_F(QmlAnsichten, TheErrorLineLeadsOnAndClosesThePerformanceHintHandsItsPatchOn) {
  QSignalSpy adresse(b, &fenster::Hauptbruecke::openUrlRequested);
  b->set_error_banner(QStringLiteral("Der Server antwortet nicht."), QString(), QStringLiteral("Z-999"));
  ASSERT_TRUE(bis([&] { return zu_sehen("fehlerLeiste"); }));
  EXPECT_EQ(text_von("fehlerText"), "Der Server antwortet nicht.");
  const QVariantMap aktion = b->_get_error_banner_aktion();
  ASSERT_EQ(aktion.value("art").toString(), "web");
  EXPECT_EQ(text_von("fehlerLink"), b->satz(aktion.value("text").toString()));
  ASSERT_NO_FATAL_FAILURE(klicken("fehlerLink"));
  ASSERT_EQ(adresse.count(), 1);
  EXPECT_EQ(adresse.at(0).at(0).toString(), aktion.value("url").toString());

  // A page target opens that page of the window.
  b->set_error_banner(QStringLiteral("Konto gesperrt."), QString(), QStringLiteral("K-900"));
  ASSERT_EQ(b->_get_error_banner_aktion().value("art").toString(), "seite");
  ASSERT_NO_FATAL_FAILURE(klicken("fehlerLink"));
  EXPECT_EQ(win->property("page").toString(), "Konto");
  ASSERT_TRUE(bis([&] { return zu_sehen("kontoSeite"); }));
  ASSERT_NO_FATAL_FAILURE(klicken("fehlerZu"));
  EXPECT_TRUE(b->error_banner().isEmpty());
  EXPECT_TRUE(bis([&] { return !zu_sehen("fehlerLeiste"); }));

  std::vector<Json> uebergeben;
  QObject::connect(b, &fenster::Hauptbruecke::perfApplyRequested, [&](const Json& p) { uebergeben.push_back(p); });
  b->set_perf_hint(QStringLiteral("Live-Vorschau wieder einschalten?"), QVariant(QVariantMap{{"live_preview", true}}));
  ASSERT_TRUE(bis([&] { return zu_sehen("leistungsHinweis"); }));
  ASSERT_NO_FATAL_FAILURE(klicken("leistungsHinweisAn"));
  ASSERT_EQ(uebergeben.size(), 1u);
  EXPECT_EQ(uebergeben[0], (Json{{"live_preview", true}}));
  EXPECT_TRUE(bis([&] { return !zu_sehen("leistungsHinweis"); }));
  b->set_perf_hint(QStringLiteral("Noch ein Hinweis"), QVariant(QVariantMap{{"live_preview", false}}));
  ASSERT_TRUE(bis([&] { return zu_sehen("leistungsHinweis"); }));
  ASSERT_NO_FATAL_FAILURE(klicken("leistungsHinweisZu"));
  EXPECT_TRUE(b->perf_hint().isEmpty());
  EXPECT_EQ(uebergeben.size(), 1u) << "a dismissed hint hands nothing on";
}

// A settings target of the error line opens the settings page at its tab.
TEST_F(QmlAnsichten, TheErrorLineOpensTheSettingsPageAtItsTab) {
  b->set_error_banner(QStringLiteral("Kein Mikrofon."), QString(), QStringLiteral("D-100"));
  ASSERT_TRUE(bis([&] { return zu_sehen("fehlerLeiste"); }));
  const QVariantMap aktion = b->_get_error_banner_aktion();
  ASSERT_EQ(aktion.value("art").toString(), "einstellungen");
  ASSERT_NO_FATAL_FAILURE(klicken("fehlerLink"));
  EXPECT_EQ(win->property("page").toString(), "Einstellungen");
  ASSERT_TRUE(bis([&] { return zu_sehen("einstellungenSeite"); }));
  EXPECT_TRUE(bis([&] { return zu_sehen("teilMikrofon"); })) << aktion.value("ziel").toString().toStdString();
}

TEST_F(QmlAnsichten, TheRescueCardPreviewsEditsAndIsDismissedThroughTheBridge) {
  const QString pfad = gerettet();
  ASSERT_FALSE(pfad.isEmpty());
  std::vector<std::pair<QString, long long>> anfragen;
  QString owner;
  QObject::connect(b, &fenster::Hauptbruecke::rettungVorschauRequested, [&](const QString& p, const QString& o, long long e) {
    anfragen.emplace_back(p, e);
    owner = o;
  });
  Q_EMIT b->rettungNeu(pfad);
  ASSERT_TRUE(bis([&] { return zu_sehen("rettungsKarte"); }));
  EXPECT_FALSE(zu_sehen("rettungVorschau"));

  ASSERT_NO_FATAL_FAILURE(klicken("rettungVorschauKnopf"));
  ASSERT_EQ(anfragen.size(), 1u);
  EXPECT_EQ(anfragen[0].first, pfad);
  ASSERT_TRUE(bis([&] { return zu_sehen("rettungVorschauStand"); }));
  EXPECT_EQ(text_von("rettungVorschauStand"), satz("home.rettung.vorschau_laeuft"));
  Q_EMIT b->rettungVorschauBereit(pfad, owner, anfragen[0].second, "Hallo Welt");
  ASSERT_TRUE(bis([&] { return zu_sehen("rettungEntwurf"); }));
  EXPECT_EQ(text_von("rettungEntwurf"), "Hallo Welt");
  element("rettungEntwurf")->setProperty("text", "Hallo, Welt!");
  QCoreApplication::processEvents();
  EXPECT_EQ(b->_get_rettung_preview().value("draft").toString(), "Hallo, Welt!") << "the edit reached the bridge";
  ASSERT_NO_FATAL_FAILURE(klicken("rettungVorschauZu"));
  EXPECT_EQ(b->_get_rettung_preview(), fenster::Hauptbruecke::_leere_rettung_preview());
  EXPECT_TRUE(bis([&] { return !zu_sehen("rettungVorschau"); }));

  ASSERT_NO_FATAL_FAILURE(klicken("rettungVerwerfenKnopf"));
  EXPECT_TRUE(b->geretteteAufnahmen().isEmpty());
  EXPECT_TRUE(bis([&] { return !zu_sehen("rettungsKarte"); }));
  EXPECT_TRUE(fs::exists(pfad.toStdString())) << "dismissing keeps the recording";
}

// The avatar's start sheet opens in the start view with a random figure,
// stands back on the other pages and while the set-up runs, and closes for
// good with done.
TEST_F(QmlAnsichten, TheAvatarStartSheetStandsBackForOtherPagesAndTheSetUp) {
  ASSERT_TRUE(bis([&] { return zu_sehen("avatarStartBlatt"); }));
  EXPECT_TRUE(b->_get_avatar_palette().contains(b->_get_avatar_farbe())) << "it opened with a random figure";
  seite("Konto");
  EXPECT_TRUE(bis([&] { return !zu_sehen("avatarStartBlatt"); }));
  seite("");
  ASSERT_TRUE(bis([&] { return zu_sehen("avatarStartBlatt"); }));

  b->set_onboarded_melden([] { return true; });
  b->show_onboarding();
  ASSERT_TRUE(bis([&] { return zu_sehen("einrichtung"); }));
  EXPECT_FALSE(zu_sehen("avatarStartBlatt"));
  b->onboardingFinish();
  ASSERT_FALSE(b->_get_onb_visible());
  ASSERT_TRUE(bis([&] { return zu_sehen("avatarStartBlatt"); }));

  ASSERT_NO_FATAL_FAILURE(klicken("avatarStartFertig"));
  EXPECT_TRUE(bis([&] { return !zu_sehen("avatarStartBlatt"); }));
  EXPECT_EQ(cfg_->get("avatar_start_gezeigt", false), true);
}

// The settings page built in slices ends on the tab it was opened at: its
// tab bar, filled one tab after the other, writes nothing back meanwhile.
TEST_F(QmlAnsichten, TheSettingsPageBuiltInSlicesEndsOnTheTabItWasOpenedAt) {
  const struct {
    const char* geoeffnet;
    const char* tab;
    const char* teil;
  } faelle[] = {{"", "allgemein", "teilAllgemein"}, {"mikrofon", "mikrofon", "teilMikrofon"},
                {"meldungen", "meldungen", "meldungsLog"}};
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.tab);
    ASSERT_NO_FATAL_FAILURE(seite(""));
    win->setProperty("einstellungenTab", QString::fromLatin1(f.geoeffnet));
    win->setProperty("page", QStringLiteral("Einstellungen"));
    ASSERT_EQ(element("seitenLader")->property("status").toInt(), 2) << "the page is built beside the events";
    ASSERT_TRUE(bis([&] { return seite_steht(); }));
    ASSERT_TRUE(bis([&] { return zu_sehen(QString::fromLatin1(f.teil)); }));
    QQuickItem* einstellungen = element("einstellungenSeite");
    ASSERT_NE(einstellungen, nullptr);
    EXPECT_EQ(einstellungen->property("tab").toString(), f.tab);
    const QStringList reiter = einstellungen->property("reiter").toStringList();
    EXPECT_EQ(element("einstellungenReiter")->property("currentIndex").toInt(), reiter.indexOf(f.tab));
  }
}

// The navigation opens each page beside it; its first entry leads back to
// the start page.
TEST_F(QmlAnsichten, TheNavigationOpensEachPageAndLeadsBackToTheStart) {
  ASSERT_NO_FATAL_FAILURE(klicken("nav_Einstellungen"));
  EXPECT_EQ(win->property("page").toString(), "Einstellungen");
  ASSERT_TRUE(bis([&] { return zu_sehen("einstellungenSeite"); }));
  EXPECT_FALSE(zu_sehen("diktierSeite"));
  EXPECT_TRUE(element("nav_Einstellungen")->property("aktiv").toBool());
  EXPECT_EQ(element("einstellungenGespeichert")->property("color").value<QColor>(), QColor("#EDF0F5"))
      << "the pages' controls write light on the dark window";
  ASSERT_NO_FATAL_FAILURE(klicken("nav_Verlauf"));
  ASSERT_TRUE(bis([&] { return zu_sehen("verlauf"); }));
  EXPECT_FALSE(zu_sehen("einstellungenSeite"));
  EXPECT_GE(links("verlauf"), rechts("navigation")) << "the page stands beside the navigation";
  ASSERT_NO_FATAL_FAILURE(klicken("nav_Start"));
  EXPECT_EQ(win->property("page").toString(), "");
  EXPECT_TRUE(bis([&] { return zu_sehen("diktierSeite"); }));
}

// The error line stands above the pages, never over them: with the line
// showing, as on a first start without a model, each tab of the settings
// page lies below it and takes a click.
TEST_F(QmlAnsichten, WithTheErrorLineShowingEveryTabOfTheSettingsTakesAClick) {
  b->set_error_banner(QStringLiteral("Das Sprachmodell fehlt. Internetverbindung prüfen."), QString(),
                      QStringLiteral("E-102"));
  ASSERT_TRUE(bis([&] { return zu_sehen("fehlerLeiste"); }));
  ASSERT_NO_FATAL_FAILURE(klicken("nav_Einstellungen"));
  ASSERT_TRUE(bis([&] { return zu_sehen("einstellungenSeite"); }));
  ASSERT_TRUE(QQuickTest::qWaitForPolish(win));
  QQuickItem* leiste = element("fehlerLeiste");
  const qreal unter_der_leiste = leiste->mapToScene(QPointF(0, leiste->height())).y();
  QQuickItem* einstellungen = element("einstellungenSeite");
  const QStringList reiter = einstellungen->property("reiter").toStringList();
  ASSERT_GE(reiter.size(), 10);
  for (const QString& name : reiter) {
    SCOPED_TRACE(name.toStdString());
    QQuickItem* knopf = element("reiter_" + name);
    ASSERT_NE(knopf, nullptr);
    EXPECT_GE(knopf->mapToScene(QPointF(0, 0)).y(), unter_der_leiste) << "the tab lies below the error line";
    ASSERT_NO_FATAL_FAILURE(klicken("reiter_" + name));
    EXPECT_EQ(einstellungen->property("tab").toString(), name);
  }
  // The start page's heading as well.
  ASSERT_NO_FATAL_FAILURE(klicken("nav_Start"));
  ASSERT_TRUE(bis([&] { return zu_sehen("diktierSeite"); }));
  EXPECT_GE(element("diktierSeite")->mapToScene(QPointF(0, 0)).y(), unter_der_leiste);
}

// This build opens no Windows settings page, so no button leads to one; the
// microphone page names the default device in this desktop's words.
TEST_F(QmlAnsichten, NoButtonLeadsToASettingsPageThisSystemDoesNotHave) {
  ASSERT_FALSE(b->property("systemSeitenDa").toBool());
  ASSERT_NO_FATAL_FAILURE(klicken("nav_Einstellungen"));
  ASSERT_TRUE(bis([&] { return zu_sehen("einstellungenSeite"); }));
  ASSERT_NO_FATAL_FAILURE(klicken("reiter_mikrofon"));
  ASSERT_TRUE(bis([&] { return zu_sehen("teilMikrofon") && element("mikroWindowsTon") != nullptr; }));
  EXPECT_FALSE(element("mikroWindowsTon")->isVisible());
  EXPECT_FALSE(satz("set.mic.default").contains("Windows")) << satz("set.mic.default").toStdString();
}

// Signed in, the title bar's entry leads to the account, not to a second
// sign-in; the account's devices tell their last use with day and time in
// the interface's language, however long a device's name.
TEST_F(QmlAnsichten, SignedInTheTitleBarLeadsToTheAccountAndDevicesKeepTheirTime) {
  const std::string vorher = ui::i18n::current();
  ui::i18n::set_language("de");
  QCoreApplication::processEvents();
  ASSERT_TRUE(bis([&] { return text_von("anmeldenText") == b->loginEntryText(); }));
  anmelden("anna");
  Q_EMIT b->accountChanged();
  ASSERT_TRUE(bis([&] { return text_von("anmeldenText") == satz("konto.seite.titel"); })) << text_von("anmeldenText").toStdString();
  ASSERT_TRUE(QMetaObject::invokeMethod(element("anmeldenKnopf"), "oeffnen"));
  EXPECT_EQ(win->property("page").toString(), "Konto");
  ASSERT_TRUE(bis([&] { return zu_sehen("kontoSeite"); }));

  const long long zuletzt = 1767175200;  // 2025-12-31 10:00 UTC
  b->_apply_devices(Json::array({Json{{"id", "d1"},
                                      {"name", std::string(120, 'x')},
                                      {"current", false},
                                      {"lastSeenAt", zuletzt}}}));
  ASSERT_TRUE(bis([&] { return zu_sehen("geraetZuletzt_d1"); }));
  const QString erwartet =
      QLocale(QStringLiteral("de")).toString(QDateTime::fromSecsSinceEpoch(zuletzt), QLocale::ShortFormat);
  EXPECT_EQ(text_von("geraetZuletzt_d1"), erwartet);
  EXPECT_TRUE(erwartet.contains(':')) << "the time is part of it";
  EXPECT_LE(rechts("geraetZuletzt_d1"), win->width()) << "the long name does not push the time out";
  ui::i18n::set_language(vorher);
}

// The start page names the shortcuts as the keys read, and calls the model
// ready only when no failure to load it is recorded.
TEST_F(QmlAnsichten, TheStartPageNamesTheShortcutsAsTheyReadAndTheModelsRealState) {
  cfg_->set("ptt_key", "left windows+left alt");
  cfg_->set("toggle_key", "ctrl+alt+space");
  b->set_modell_fehler(QStringLiteral("Das Sprachmodell fehlt. [E-102]"));
  b->set_engine_ready(true);
  Q_EMIT b->diktierHinweisChanged();
  ASSERT_TRUE(bis([&] { return text_von("hinweis_kuerzel").contains("Win + Alt"); })) << text_von("hinweis_kuerzel").toStdString();
  EXPECT_TRUE(text_von("hinweis_kuerzel").contains("Ctrl + Alt + Space"));
  EXPECT_FALSE(text_von("hinweis_kuerzel").contains("left windows"));
  EXPECT_TRUE(text_von("hinweis_modell").contains("[E-102]")) << text_von("hinweis_modell").toStdString();
  b->set_modell_fehler(QString());
  EXPECT_TRUE(bis([&] { return text_von("hinweis_modell") == satz("main.page.model_ready"); }));
}

// In Arabic the caption buttons stand on the left of the title bar; back in
// another language they return to the right.
TEST_F(QmlAnsichten, TheMainWindowMirrorsInArabic) {
  const auto links_vom_titel = [&](const char* knopf) {
    return element(knopf)->mapToScene({0, 0}).x() < element("minKnopf")->mapToScene({0, 0}).x();
  };
  ASSERT_NE(element("windowControl_close"), nullptr);
  EXPECT_FALSE(links_vom_titel("windowControl_close"));
  b->setLanguage(QStringLiteral("ar"));
  EXPECT_TRUE(bis([&] { return links_vom_titel("windowControl_close"); }));
  b->setLanguage(QStringLiteral("de"));
  EXPECT_TRUE(bis([&] { return !links_vom_titel("windowControl_close"); }));
}

TEST_F(QmlAnsichten, TheSetUpViewShowsOverTheMainWindowWithoutAWelcomeWindowAndFollowsTheMeasurement) {
  b->set_onboarded_melden([] { return true; });
  b->set_optimierung({
      .config = cfg_.get(),
      .messen =
          [](const std::function<void(const std::string&, int)>& melden, std::stop_token) {
            melden("profile", 10);
            return Json::object();
          },
      .im_hintergrund =
          [this](std::function<void(std::stop_token)> arbeit) {
            faeden_.emplace_back([arbeit = std::move(arbeit)] { arbeit({}); });
            return true;
          },
      .spaeter = [](int, std::function<void()>) {},
  });
  EXPECT_FALSE(zu_sehen("einrichtung"));
  b->show_onboarding();
  ASSERT_TRUE(bis([&] { return zu_sehen("einrichtung"); })) << "no welcome window: over the main window";
  EXPECT_TRUE(zu_sehen("schrittSprache"));
  ASSERT_NE(element("modell_pelko"), nullptr) << "the recogniser question is built";
  EXPECT_TRUE(element("modell_pelko")->property("checked").toBool());

  b->setze_welcome_offen(true);
  EXPECT_TRUE(bis([&] { return !zu_sehen("einrichtung"); })) << "the welcome window stands instead";
  b->setze_welcome_offen(false);
  ASSERT_TRUE(bis([&] { return zu_sehen("einrichtung"); }));

  // On to the measurement: the step is the bridge's from there.
  element("einrichtung")->setProperty("sprache", "de");
  ASSERT_NO_FATAL_FAILURE(klicken("spracheWeiter"));
  ASSERT_TRUE(bis([&] { return zu_sehen("schrittMessung"); }));
  EXPECT_EQ(b->_get_onb_opt_phase(), "ready");
  EXPECT_EQ(text_von("messungText"), b->_get_onb_opt_label());
  EXPECT_FALSE(zu_sehen("messungWeiter"));
  ASSERT_NO_FATAL_FAILURE(klicken("messungStarten"));
  ASSERT_TRUE(bis([&] { return b->_get_onb_opt_phase() == "done"; }));
  ASSERT_TRUE(bis([&] { return zu_sehen("messungWeiter"); }));
  EXPECT_FALSE(zu_sehen("messungStarten"));
  const auto schrift = [&] { return element("messungWeiter")->opacity(); };
  b->set_engine_ready(false);
  b->set_state(QStringLiteral("loading"));
  ASSERT_TRUE(bis([&] { return !element("messungWeiter")->isEnabled(); })) << "the test waits for a loading recogniser";
  const qreal wartend = schrift();
  // No recogniser on its way (no model, a failed load): the set-up goes on.
  b->set_state(QStringLiteral("idle"));
  ASSERT_TRUE(bis([&] { return element("messungWeiter")->isEnabled(); })) << "never a dead end";
  EXPECT_LT(wartend, schrift()) << "a waiting button looks it";
  b->set_engine_ready(true);
  ASSERT_TRUE(bis([&] { return element("messungWeiter")->isEnabled(); }));
  ASSERT_NO_FATAL_FAILURE(klicken("messungWeiter"));
  ASSERT_TRUE(bis([&] { return zu_sehen("schrittProbe"); }));

  // The finish hands the collected values over and the view goes.
  QSignalSpy fertig(b, &fenster::Hauptbruecke::welcomeFinished);
  ASSERT_NO_FATAL_FAILURE(klicken("probeWeiter"));
  ASSERT_TRUE(bis([&] { return zu_sehen("einrichtungFertig"); }));
  ASSERT_NO_FATAL_FAILURE(klicken("einrichtungFertig"));
  EXPECT_EQ(fertig.count(), 1);
  EXPECT_FALSE(b->_get_onb_visible());
  EXPECT_EQ(cfg_->get("language", nullptr), "de");
  EXPECT_TRUE(bis([&] { return !zu_sehen("einrichtung"); }));
}

TEST_F(QmlAnsichten, TheWelcomeWindowShowsTheSetUpInPlaceOfItsOwnFinishAndTheSetUpsFinishClosesIt) {
  b->set_onboarded_melden([] { return true; });
  ASSERT_TRUE(fenster_->show_welcome());
  QQuickWindow* willkommen = fenster_->welcome();
  ASSERT_NE(willkommen, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(willkommen));
  EXPECT_TRUE(zu_sehen("willkommenWeiter", willkommen)) << "nothing to set up: the welcome's own finish";
  EXPECT_FALSE(zu_sehen("einrichtung", willkommen));

  fenster_->show_onboarding();
  ASSERT_TRUE(bis([&] { return zu_sehen("einrichtung", willkommen); }));
  EXPECT_TRUE(zu_sehen("schrittSprache", willkommen));
  EXPECT_FALSE(zu_sehen("willkommenInhalt", willkommen)) << "one finish at a time";
  EXPECT_TRUE(zu_sehen("willkommenZu", willkommen)) << "the title bar stays free";
  EXPECT_FALSE(zu_sehen("einrichtung")) << "not over the main window as well";

  // Every step in the welcome window, as a new user walks it.
  QSignalSpy probe(b, &fenster::Hauptbruecke::onbTestActiveChanged);
  element("einrichtung", willkommen)->setProperty("sprache", "de");
  ASSERT_NO_FATAL_FAILURE(klicken("spracheWeiter", willkommen));
  ASSERT_TRUE(bis([&] { return zu_sehen("schrittMessung", willkommen); }));
  ASSERT_NO_FATAL_FAILURE(klicken("ohneMessung", willkommen));
  ASSERT_TRUE(bis([&] { return zu_sehen("schrittModell", willkommen) || zu_sehen("schrittProbe", willkommen); }));
  if (zu_sehen("schrittModell", willkommen)) {
    ASSERT_NO_FATAL_FAILURE(klicken("modellWeiter", willkommen));
  }
  ASSERT_TRUE(bis([&] { return zu_sehen("schrittProbe", willkommen); }));
  ASSERT_FALSE(probe.isEmpty());
  EXPECT_TRUE(probe.last().at(0).toBool()) << "the trial takes the dictation";
  ASSERT_NO_FATAL_FAILURE(klicken("probeWeiter", willkommen));
  ASSERT_TRUE(bis([&] { return zu_sehen("einrichtungFertig", willkommen); }));
  EXPECT_FALSE(probe.last().at(0).toBool());

  QSignalSpy fertig(b, &fenster::Hauptbruecke::welcomeFinished);
  ASSERT_NO_FATAL_FAILURE(klicken("einrichtungFertig", willkommen));
  EXPECT_EQ(fertig.count(), 1);
  EXPECT_FALSE(b->_get_onb_visible());
  EXPECT_EQ(cfg_->get("language", nullptr), "de");
  EXPECT_TRUE(bis([&] { return !willkommen->isVisible(); })) << "the finish closes the welcome window";
  EXPECT_FALSE(b->_get_welcome_offen());
  EXPECT_FALSE(zu_sehen("einrichtung")) << "and shows no set-up over the main window";
}

TEST_F(QmlAnsichten, ThePagesFollowTheInterfaceLanguageAndLoadInArabic) {
  const std::string vorher = ui::i18n::current();
  ui::i18n::set_language("de");
  seite("Konto");
  ASSERT_TRUE(bis([&] { return zu_sehen("kontoAnmelden"); }));
  const QString deutsch = text_von("kontoAnmelden");
  b->setLanguage("ar");
  EXPECT_TRUE(b->_get_is_rtl());
  const QString arabisch = satz("konto.seite.anmelden");
  EXPECT_NE(arabisch, deutsch);
  EXPECT_TRUE(bis([&] { return text_von("kontoAnmelden") == arabisch; })) << "the open page follows the language";
  for (const char* s : {"einstellungen/UpdateInhalt", "einstellungen/MeldungsLogInhalt"}) {
    seite(QString::fromLatin1(s));
    QCoreApplication::processEvents();
  }
  EXPECT_TRUE(bis([&] { return text_von("meldungsLogLeer") == satz("set.log.leer"); }));
  b->show_onboarding();
  ASSERT_TRUE(bis([&] { return zu_sehen("einrichtung"); }));
  EXPECT_EQ(text_von("einrichtungTitel"), satz("onb.titel.sprache"));
  ui::i18n::set_language(vorher);
}

// At the device limit the sign-in view over the window lists the devices;
// choosing one repeats the same sign-in with that device replaced.
TEST_F(QmlAnsichten, TheSignInViewAtTheDeviceLimitRepeatsTheSignInReplacingTheChosenDevice) {
  history::pfade_neu_bestimmen();
  stats::_test_zuruecksetzen();
  b->set_settings_upload([](const Json&, long long) { return true; });
  b->set_server_me([] { return Json{{"ok", true}}; });
  skript("/login", {{409, {{"error", "device_limit"},
                           {"devices", {{{"id", "s1"}, {"device_name", "Laptop"}}, {{"id", "s2"}, {"device_name", "Büro"}}}}}},
                    {200, token_antwort("anna", "r-anna")}});
  b->setLoginVisible(true);
  ASSERT_TRUE(bis([&] { return zu_sehen("loginView"); }));
  element("anmeldungEmail")->setProperty("text", "anna@example.org");
  element("anmeldungPasswort")->setProperty("text", "pw-1");
  ASSERT_NO_FATAL_FAILURE(klicken("anmeldungAbsenden"));
  ASSERT_TRUE(bis([&] { return zu_sehen("anmeldungGeraet_1"); })) << text_von("anmeldungStatus").toStdString();
  EXPECT_EQ(text_von("anmeldungStatus"), satz("login.device_limit"));
  EXPECT_EQ(text_von("anmeldungGeraet_0"), "Laptop");
  EXPECT_EQ(text_von("anmeldungGeraet_1"), QString::fromUtf8("Büro"));
  EXPECT_FALSE(b->loginState().toMap().value("done").toBool());

  QSignalSpy fertig(b, &fenster::Hauptbruecke::loginCompleted);
  ASSERT_NO_FATAL_FAILURE(klicken("anmeldungGeraet_1"));
  ASSERT_TRUE(bis([&] { return fertig.count() == 1; })) << text_von("anmeldungStatus").toStdString();
  const auto gesendet = bodies("/login");
  ASSERT_EQ(gesendet.size(), 2u);
  EXPECT_EQ(gesendet[1]["replace"], "s2");
  EXPECT_EQ(gesendet[1]["email"], "anna@example.org");
  EXPECT_EQ(gesendet[1]["password"], "pw-1") << "the same sign-in, repeated";
  EXPECT_TRUE(bis([&] { return !zu_sehen("loginView"); }));
  EXPECT_EQ(account::load_state().email, "anna@example.org");
}

// A failed installation: the overlay shows the message with its way back
// over the window, the section behind it the same failure; the way back
// leads into the program with the installation offered again.
TEST_F(QmlAnsichten, AFailedUpdateShowsItsErrorAndTheWayBackLeadsIntoTheProgram) {
  seite("einstellungen/UpdateInhalt");
  ASSERT_TRUE(bis([&] { return zu_sehen("updateEinstellungen"); }));
  b->_on_update_found(QStringLiteral("2.1"), false);
  ASSERT_TRUE(bis([&] { return zu_sehen("updateAngebot"); }));
  EXPECT_FALSE(zu_sehen("updateFehler"));
  const QString meldung = QStringLiteral("Das Paket passt nicht zur Signatur.");
  b->_on_update_phase(QStringLiteral("error"), meldung);
  ASSERT_TRUE(bis([&] { return zu_sehen("updateFehler"); }));
  EXPECT_EQ(text_von("updateFehlerText"), meldung);
  EXPECT_TRUE(zu_sehen("updateZurueck"));
  EXPECT_FALSE(zu_sehen("updateAusweg")) << "an optional update has no escape";
  EXPECT_EQ(text_von("updateStand"), satz("update.failed.title"));
  EXPECT_EQ(text_von("updateEinstellungenFehler"), meldung);

  ASSERT_NO_FATAL_FAILURE(klicken("updateZurueck"));
  EXPECT_FALSE(b->updateApplying());
  EXPECT_EQ(b->_get_update_state(), "error");
  EXPECT_TRUE(bis([&] { return !zu_sehen("updateApplyOverlay"); }));
  EXPECT_FALSE(zu_sehen("updateEinstellungenFehler"));
  EXPECT_EQ(text_von("updateStand"), satz("update.failed.title"));
  ASSERT_TRUE(zu_sehen("updateInstallieren"));
  EXPECT_TRUE(element("updateInstallieren")->isEnabled()) << "the update can be tried again";
}

// The upgrade card follows the service's reports; each button only asks.
TEST_F(QmlAnsichten, ThePelkoCardFollowsTheUpgradeAndItsButtonsAsk) {
  QSignalSpy start(b, &fenster::Hauptbruecke::pelkoUpgradeRequested);
  QSignalSpy abbruch(b, &fenster::Hauptbruecke::pelkoUpgradeCancelRequested);
  QSignalSpy zurueck(b, &fenster::Hauptbruecke::pelkoUpgradeRollbackRequested);
  seite("einstellungen/UpdateInhalt");
  ASSERT_TRUE(bis([&] { return zu_sehen("updateEinstellungen"); }));
  EXPECT_FALSE(zu_sehen("pelkoKarte")) << "nothing on offer";

  asr_upgrade::Status s;
  s.available = true;
  s.applicable = true;
  s.state = "idle";
  s.active_profile = "legacy";
  s.missing_bytes = 1'500'000'000;
  s.required_bytes = 3'100'000'000;
  b->set_pelko_upgrade_info(s);
  ASSERT_TRUE(bis([&] { return zu_sehen("pelkoKarte"); }));
  EXPECT_EQ(text_von("pelkoStand"), satz("pelko.karte.angebot").replace("{mb}", "1500"));
  EXPECT_FALSE(zu_sehen("pelkoAbbrechen"));
  EXPECT_FALSE(zu_sehen("pelkoZurueck"));
  EXPECT_FALSE(zu_sehen("pelkoFortschritt"));
  ASSERT_NO_FATAL_FAILURE(ausloesen("pelkoEinrichten"));
  EXPECT_EQ(start.count(), 1);

  s.busy = true;
  s.state = "download";
  s.done = 300'000'000;
  s.total = 1'500'000'000;
  b->set_pelko_upgrade_info(s);
  ASSERT_TRUE(bis([&] { return zu_sehen("pelkoFortschritt"); }));
  EXPECT_EQ(text_von("pelkoZahlen"), "300 / 1500 MB");
  EXPECT_EQ(text_von("pelkoStand"), satz("update.pelko.phase.download"));
  EXPECT_FALSE(zu_sehen("pelkoEinrichten"));
  ASSERT_NO_FATAL_FAILURE(ausloesen("pelkoAbbrechen"));
  EXPECT_EQ(abbruch.count(), 1);

  // The new recogniser being loaded cannot be cancelled.
  s.state = "loading";
  b->set_pelko_upgrade_info(s);
  ASSERT_TRUE(bis([&] { return text_von("pelkoStand") == satz("update.pelko.phase.load"); }));
  EXPECT_FALSE(zu_sehen("pelkoAbbrechen"));
  EXPECT_FALSE(zu_sehen("pelkoFortschritt"));

  // Done: the way back to the recogniser from before.
  asr_upgrade::Status fertig;
  fertig.applicable = true;
  fertig.state = "ready";
  fertig.active_profile = "full_v3";
  fertig.can_rollback = true;
  b->set_pelko_upgrade_info(fertig);
  ASSERT_TRUE(bis([&] { return zu_sehen("pelkoZurueck"); }));
  EXPECT_EQ(text_von("pelkoStand"), satz("pelko.karte.aktiv"));
  EXPECT_FALSE(zu_sehen("pelkoEinrichten"));
  ASSERT_NO_FATAL_FAILURE(ausloesen("pelkoZurueck"));
  EXPECT_EQ(zurueck.count(), 1);

  // A failure says so and offers the upgrade again.
  s.busy = false;
  s.state = "error";
  s.error = "Pelko konnte nicht aktualisiert werden. (E-104)";
  b->set_pelko_upgrade_info(s);
  ASSERT_TRUE(bis([&] { return text_von("pelkoStand") == QString::fromStdString(s.error); }));
  EXPECT_TRUE(zu_sehen("pelkoEinrichten"));
  EXPECT_FALSE(zu_sehen("pelkoZurueck"));
  EXPECT_EQ(start.count(), 1);
  EXPECT_EQ(abbruch.count(), 1);
}

// The export goes to the folder picked on the page; the next pick starts
// there, and a cancelled pick keeps it.
TEST_F(QmlAnsichten, TheAccountPageExportsIntoTheFolderPickedThere) {
  anmelden("anna");
  skript("/me", {{200, {{"ok", true}, {"twofa_enabled", false}}}});
  b->refreshAccount();
  QTemporaryDir ordner;
  ASSERT_TRUE(ordner.isValid());
  const QString gewaehlt = ordner.path();
  std::vector<QString> anfaenge;
  QString antwort = gewaehlt;
  b->set_ordner_dialog([&](const QString&, const QString& anfang) {
    anfaenge.push_back(anfang);
    return antwort;
  });
  seite("Konto");
  ASSERT_TRUE(bis([&] { return zu_sehen("kontoExport"); }));
  const QString downloads = b->_get_account_export_state().value("downloads").toString();
  const auto ziel_satz = [&](const QString& o) { return satz("konto.seite.export_ziel").replace("{ordner}", o); };
  EXPECT_EQ(text_von("kontoExportZiel"), ziel_satz(downloads));

  ASSERT_NO_FATAL_FAILURE(ausloesen("kontoExportOrdner"));
  ASSERT_EQ(anfaenge.size(), 1u);
  EXPECT_EQ(anfaenge[0], downloads);
  EXPECT_TRUE(bis([&] { return text_von("kontoExportZiel") == ziel_satz(gewaehlt); }));

  skript("/konto/export", {{200, {{"daten", {{"a", 1}}}}}});
  element("kontoExportPasswort")->setProperty("text", "Passphrase-9");
  ASSERT_NO_FATAL_FAILURE(ausloesen("kontoExportStarten"));
  ASSERT_TRUE(bis([&] { return b->_get_account_export_state().value("phase").toString() == "ok"; }))
      << b->_get_account_export_state().value("code").toString().toStdString();
  const QString pfad = b->_get_account_export_state().value("pfad").toString();
  EXPECT_EQ(fs::path(pfad.toStdString()).parent_path(), fs::path(gewaehlt.toStdString()));
  EXPECT_EQ(bodies("/konto/export").size(), 1u);
  EXPECT_TRUE(bis([&] { return text_von("kontoExportStand") == satz("konto.seite.export_ok").replace("{pfad}", pfad); }));

  antwort.clear();
  ASSERT_NO_FATAL_FAILURE(ausloesen("kontoExportOrdner"));
  ASSERT_EQ(anfaenge.size(), 2u);
  EXPECT_EQ(anfaenge[1], gewaehlt);
  EXPECT_EQ(text_von("kontoExportZiel"), ziel_satz(gewaehlt));
  // A picked folder that has gone: the dialog opens at Downloads again.
  ASSERT_TRUE(ordner.remove());
  ASSERT_NO_FATAL_FAILURE(ausloesen("kontoExportOrdner"));
  ASSERT_EQ(anfaenge.size(), 3u);
  EXPECT_EQ(anfaenge[2], downloads);
}

// In Arabic the pages of the account and the updates lay out from the
// right: lone controls stand at the right edge, rows run right to left.
TEST_F(QmlAnsichten, InArabicTheAccountAndUpdateViewsAreMirrored) {
  const std::string vorher = ui::i18n::current();
  ui::i18n::set_language("de");
  seite("Konto");
  ASSERT_TRUE(bis([&] { return zu_sehen("kontoAnmelden"); }));
  ASSERT_TRUE(QQuickTest::qWaitForPolish(win));
  const qreal mitte = win->width() / 2.0;
  EXPECT_LT(rechts("kontoAnmelden"), mitte);

  b->setLanguage("ar");
  ASSERT_TRUE(b->_get_is_rtl());
  EXPECT_TRUE(bis([&] { return links("kontoAnmelden") > mitte; })) << links("kontoAnmelden");

  seite("einstellungen/UpdateInhalt");
  b->_on_update_lage(QStringLiteral("aktuell"));
  ASSERT_TRUE(bis([&] { return zu_sehen("updateModus_auto") && !text_von("updateStand").isEmpty(); }));
  EXPECT_TRUE(bis([&] { return links("updateModus_auto") > mitte && links("updatePruefen") > mitte; }));
  EXPECT_TRUE(bis([&] { return links("updatePruefen") > rechts("updateStand"); }))
      << "the check button first, from the right: " << links("updatePruefen") << " " << rechts("updateStand");

  b->setLoginVisible(true);
  ASSERT_TRUE(bis([&] { return zu_sehen("anmeldungAbsenden"); }));
  EXPECT_TRUE(bis([&] { return links("anmeldungAbsenden") > links("anmeldungModus"); }));
  b->closeLogin();

  // The failure's ways out, right to left: back, then the escape.
  b->_on_update_found(QStringLiteral("2.1"), true);
  b->_on_update_phase(QStringLiteral("error"), QStringLiteral("kaputt"));
  b->_on_update_phase(QStringLiteral("error"), QStringLiteral("kaputt"));
  ASSERT_TRUE(b->_get_update_escape());
  ASSERT_TRUE(bis([&] { return zu_sehen("updateAusweg"); }));
  EXPECT_TRUE(bis([&] { return links("updateZurueck") > rechts("updateAusweg"); }));

  // Back in German the rows run left to right again.
  b->setLanguage("de");
  EXPECT_TRUE(bis([&] { return rechts("updateZurueck") < links("updateAusweg"); }));
  ui::i18n::set_language(vorher);
  QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// In Arabic the settings page is mirrored whole: its headings, rows and
// switches stand at the right edge with its sentences, and go back to the
// left in German.
TEST_F(QmlAnsichten, InArabicTheSettingsPageIsMirroredWhole) {
  const std::string vorher = ui::i18n::current();
  b->setLanguage("de");
  seite("Einstellungen");
  ASSERT_TRUE(bis([&] { return zu_sehen("teilAllgemein") && zu_sehen("autostartSchalter"); }));
  ASSERT_TRUE(QQuickTest::qWaitForPolish(win));
  const qreal mitte = (links("teilAllgemein") + rechts("teilAllgemein")) / 2.0;
  EXPECT_LT(rechts("ueberschrift"), mitte);
  EXPECT_LT(rechts("autostartSchalter"), mitte);

  b->setLanguage("ar");
  ASSERT_TRUE(b->_get_is_rtl());
  EXPECT_TRUE(bis([&] { return links("ueberschrift") > mitte; })) << "heading at " << links("ueberschrift");
  EXPECT_TRUE(bis([&] { return links("autostartSchalter") > mitte; })) << "switch at " << links("autostartSchalter");

  b->setLanguage("de");
  EXPECT_TRUE(bis([&] { return rechts("ueberschrift") < mitte && rechts("autostartSchalter") < mitte; }));
  ui::i18n::set_language(vorher);
  QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// The legal mask in a mirrored layout: each box stands at the right edge,
// its label beside it to the left, never over the box or the next label.
TEST(RechtsmaskeGespiegelt, EachBoxStandsRightWithItsLabelBesideIt) {
  testing::widget_app();
  QQmlEngine engine;
  QQmlPropertyMap gate;
  gate.insert(QStringLiteral("state"),
              QVariantMap{{"visible", true},
                          {"mandatory", true},
                          {"syncAvailable", true},
                          {"syncNotice", QStringLiteral("مزامنة الإعدادات مع حسابك (اختياري).")},
                          {"language", "en"}});
  engine.rootContext()->setContextProperty(QStringLiteral("LegalGate"), &gate);
  QQmlComponent bau(&engine);
  bau.setData("import QtQuick\nItem { width: 900; height: 700; LayoutMirroring.enabled: true;"
              " LayoutMirroring.childrenInherit: true; Rechtsmaske { anchors.fill: parent } }",
              QUrl::fromLocalFile(QStringLiteral(QUORVEL_QML_BUILD "/Probe.qml")));
  std::unique_ptr<QObject> wurzel(bau.create());
  ASSERT_NE(wurzel, nullptr) << bau.errorString().toStdString();
  qreal oben = -1;
  for (const char* name : {"rechtsmaskeAgb", "rechtsmaskeDatenschutz", "rechtsmaskeCloud", "rechtsmaskeDiagnose"}) {
    SCOPED_TRACE(name);
    auto* haken = wurzel->findChild<QQuickItem*>(name);
    ASSERT_NE(haken, nullptr);
    ASSERT_TRUE(haken->isVisible());
    const QList<QQuickItem*> teile = haken->childItems();
    ASSERT_GE(teile.size(), 2);
    QQuickItem* kasten = teile[0];
    QQuickItem* text = teile[1];
    const qreal kasten_links = kasten->mapToScene(QPointF(0, 0)).x();
    EXPECT_NEAR(kasten_links + kasten->width(), haken->mapToScene(QPointF(haken->width(), 0)).x(), 0.5)
        << "the box at the right edge";
    EXPECT_GT(text->width(), 0.0);
    EXPECT_LE(text->mapToScene(QPointF(text->width(), 0)).x(), kasten_links) << "the label left of its box";
    const qreal haken_oben = haken->mapToScene(QPointF(0, 0)).y();
    EXPECT_GE(haken_oben, oben) << "below the one before";
    oben = haken_oben + haken->height();
  }
}

}  // namespace
}  // namespace quorvel::start
