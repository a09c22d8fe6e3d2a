// The main window's lines and cards, the account page, the update and
// message-log sections and the set-up view, loaded in the program's own
// window over its real bridge: every view in its states gives no QML
// warning, and the controls act through the bridge.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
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
#include "records/rettung/rettung.h"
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
    fenster_ = std::make_unique<Hauptfenster>();
    b = fenster_->backend();
    ASSERT_NE(b, nullptr);
    cfg_ = std::make_unique<config::Config>();
    b->set_config(cfg_.get());
    b->set_zeitgeber(std::shared_ptr<Zeitgeber>(uhr_zeitgeber(uhr_)));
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
  void klicken(const QString& name) {
    ASSERT_TRUE(QQuickTest::qWaitForPolish(win));
    QQuickItem* item = element(name);
    ASSERT_NE(item, nullptr) << name.toStdString();
    ASSERT_TRUE(item->isVisible()) << name.toStdString();
    ASSERT_TRUE(item->isEnabled()) << name.toStdString();
    const QPointF mitte = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(win, Qt::LeftButton, {}, mitte.toPoint());
    QCoreApplication::processEvents();
  }
  void seite(const QString& name) {
    win->setProperty("page", name);
    QCoreApplication::processEvents();
  }
  QString satz(const char* key) const { return b->satz(QString::fromLatin1(key)); }
  QString gerettet() {
    rettung::SichernAngaben a;
    a.grund = "D-401";
    a.owner_key = "account:anna";
    const auto p = rettung::sichere(std::vector<float>(16000, 0.1f), a);
    return p ? QString::fromStdString(fs::canonical(*p).string()) : QString();
  }

  std::shared_ptr<platform::VirtualClock> uhr_ = std::make_shared<platform::VirtualClock>();
  std::unique_ptr<config::Config> cfg_;
  std::unique_ptr<Hauptfenster> fenster_;
  Hauptbruecke* b = nullptr;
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
  QSignalSpy beendet(b, &Hauptbruecke::logoutFinished);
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
                              {"qr", Hauptbruecke::_qr_matrix(adresse)},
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
  QSignalSpy adresse(b, &Hauptbruecke::openUrlRequested);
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
  QObject::connect(b, &Hauptbruecke::perfApplyRequested, [&](const Json& p) { uebergeben.push_back(p); });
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
  QObject::connect(b, &Hauptbruecke::rettungVorschauRequested, [&](const QString& p, const QString& o, long long e) {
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
  EXPECT_EQ(b->_get_rettung_preview(), Hauptbruecke::_leere_rettung_preview());
  EXPECT_TRUE(bis([&] { return !zu_sehen("rettungVorschau"); }));

  ASSERT_NO_FATAL_FAILURE(klicken("rettungVerwerfenKnopf"));
  EXPECT_TRUE(b->geretteteAufnahmen().isEmpty());
  EXPECT_TRUE(bis([&] { return !zu_sehen("rettungsKarte"); }));
  EXPECT_TRUE(fs::exists(pfad.toStdString())) << "dismissing keeps the recording";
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
  b->set_engine_ready(false);
  ASSERT_TRUE(bis([&] { return !element("messungWeiter")->isEnabled(); })) << "on to the test only with the recogniser";
  b->set_engine_ready(true);
  ASSERT_TRUE(bis([&] { return element("messungWeiter")->isEnabled(); }));
  ASSERT_NO_FATAL_FAILURE(klicken("messungWeiter"));
  ASSERT_TRUE(bis([&] { return zu_sehen("schrittProbe"); }));

  // The finish hands the collected values over and the view goes.
  QSignalSpy fertig(b, &Hauptbruecke::welcomeFinished);
  ASSERT_NO_FATAL_FAILURE(klicken("probeWeiter"));
  ASSERT_TRUE(bis([&] { return zu_sehen("einrichtungFertig"); }));
  ASSERT_NO_FATAL_FAILURE(klicken("einrichtungFertig"));
  EXPECT_EQ(fertig.count(), 1);
  EXPECT_FALSE(b->_get_onb_visible());
  EXPECT_EQ(cfg_->get("language", nullptr), "de");
  EXPECT_TRUE(bis([&] { return !zu_sehen("einrichtung"); }));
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

}  // namespace
}  // namespace quorvel::start
