// The sign-in view of the main window over the real bridge, whose account
// client talks to the fake account server: the test types into the view's
// fields and clicks its own controls.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "../account/konto_ops_fixture.h"
#include "account/konto_stand.h"
#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/zeitgeber.h"
#include "app_test_support.h"
#include "core/config.h"
#include "records/history/history.h"
#include "records/stats.h"

namespace quorvel::start {
namespace {

namespace fs = std::filesystem;
using account::Json;

class Anmeldeansicht : public testing::KontoOpsTest {
 protected:
  void SetUp() override {
    KontoOpsTest::SetUp();
    testing::widget_app();
    history::pfade_neu_bestimmen();
    stats::_test_zuruecksetzen();
    b.set_config(&cfg);
    b.set_zeitgeber(std::shared_ptr<verdrahtung::Zeitgeber>(verdrahtung::uhr_zeitgeber(uhr)));
    b.set_settings_upload([](const Json&, long long) { return true; });
    b.set_server_me([] { return Json{{"ok", true}}; });

    engine_ = std::make_unique<QQmlEngine>();
    QObject::connect(engine_.get(), &QQmlEngine::warnings, [this](const QList<QQmlError>& w) { warnungen_.append(w); });
    engine_->rootContext()->setContextProperty(QStringLiteral("Backend"), &b);
    QQmlComponent c(engine_.get(),
                    QUrl::fromLocalFile(QString::fromStdString((fs::path(QUORVEL_QML_BUILD) / "Anmeldung.qml").string())));
    ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
    fenster_ = std::make_unique<QQuickWindow>();
    fenster_->resize(640, 720);
    ansicht_.reset(qobject_cast<QQuickItem*>(c.create()));
    ASSERT_NE(ansicht_, nullptr);
    ansicht_->setParentItem(fenster_->contentItem());
    ansicht_->setSize(QSizeF(640, 720));
    fenster_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fenster_.get()));
  }
  void TearDown() override {
    ansicht_.reset();
    fenster_.reset();
    engine_.reset();
    b.arbeit_beenden(std::chrono::seconds(10));
    for (const QQmlError& w : warnungen_) ADD_FAILURE() << w.toString().toStdString();
    KontoOpsTest::TearDown();
  }

  // By the visual tree: a repeater's entries hang there only.
  static QQuickItem* suchen(QQuickItem* in, const QString& name) {
    if (in->objectName() == name) return in;
    for (QQuickItem* kind : in->childItems()) {
      if (QQuickItem* treffer = suchen(kind, name)) return treffer;
    }
    return nullptr;
  }
  QQuickItem* element(const QString& name) const { return suchen(ansicht_.get(), name); }
  bool zu_sehen(const QString& name) const {
    QQuickItem* item = element(name);
    return item && item->isVisible();
  }
  QString text_von(const QString& name) const {
    QQuickItem* item = element(name);
    return item ? item->property("text").toString() : QString();
  }
  // Events until `fertig` holds (failsafe: 30 s; nothing here waits on time).
  bool bis(const std::function<bool()>& fertig) {
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fertig()) {
      if (std::chrono::steady_clock::now() > ende) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
  }
  void eintragen(const QString& name, const QString& text) {
    QQuickItem* item = element(name);
    ASSERT_NE(item, nullptr) << name.toStdString();
    ASSERT_TRUE(item->isVisible()) << name.toStdString();
    item->setProperty("text", text);
  }
  // A click at the control's middle once the view has laid itself out.
  void klicken(const QString& name) {
    ASSERT_TRUE(QQuickTest::qWaitForPolish(fenster_.get()));
    QQuickItem* item = element(name);
    ASSERT_NE(item, nullptr) << name.toStdString();
    ASSERT_TRUE(item->isVisible()) << name.toStdString();
    ASSERT_TRUE(item->isEnabled()) << name.toStdString();
    const QPointF mitte = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(fenster_.get(), Qt::LeftButton, {}, mitte.toPoint());
  }
  std::string satz(const char* key) const { return b.satz(QString::fromLatin1(key)).toStdString(); }

  std::shared_ptr<platform::VirtualClock> uhr = std::make_shared<platform::VirtualClock>();
  config::Config cfg;
  fenster::Hauptbruecke b;
  std::unique_ptr<QQmlEngine> engine_;
  QList<QQmlError> warnungen_;
  std::unique_ptr<QQuickWindow> fenster_;
  std::unique_ptr<QQuickItem> ansicht_;
};

TEST_F(Anmeldeansicht, ShowsWhileTheBridgeSaysSignsInThroughItsFieldsAndClosesOnSuccess) {
  skript("/login", {{200, token_antwort("anna", "r-anna")}});
  EXPECT_EQ(ansicht_->objectName(), "loginView");
  EXPECT_FALSE(ansicht_->isVisible());
  b.setLoginVisible(true);
  ASSERT_TRUE(ansicht_->isVisible());
  EXPECT_FALSE(zu_sehen("anmeldungGoogle")) << "this build has no Google sign-in";
  EXPECT_FALSE(zu_sehen("anmeldungCode"));

  QSignalSpy fertig(&b, &fenster::Hauptbruecke::loginCompleted);
  eintragen("anmeldungEmail", " anna@example.org ");
  eintragen("anmeldungPasswort", " geheim ");
  ASSERT_NO_FATAL_FAILURE(klicken("anmeldungAbsenden"));
  ASSERT_TRUE(bis([&] { return fertig.count() == 1; })) << text_von("anmeldungStatus").toStdString();
  const auto gesendet = bodies("/login");
  ASSERT_EQ(gesendet.size(), 1u);
  EXPECT_EQ(gesendet[0]["email"], "anna@example.org");
  EXPECT_EQ(gesendet[0]["password"], " geheim ") << "the password goes as typed";
  EXPECT_FALSE(ansicht_->isVisible());
  EXPECT_TRUE(text_von("anmeldungPasswort").isEmpty()) << "no password stays in the closed view";
  EXPECT_EQ(account::load_state().email, "anna@example.org");
}

TEST_F(Anmeldeansicht, TheGuestStartSignsInAsAGuestAndCloses) {
  skript("/gast/start",
         {{200,
           {{"access", server.token({{"sub", "g-1"}, {"sid", "gs-1"}, {"gast", true}, {"exp", wand.load() + 3600}})},
            {"refresh", "r-gast"},
            {"email", std::string("g1") + account::GAST_MAIL_ENDUNG}}}});
  b.setLoginVisible(true);
  QSignalSpy fertig(&b, &fenster::Hauptbruecke::loginCompleted);
  ASSERT_NO_FATAL_FAILURE(klicken("anmeldungGast"));
  ASSERT_TRUE(bis([&] { return fertig.count() == 1; })) << text_von("anmeldungStatus").toStdString();
  EXPECT_EQ(anfragen_an("/gast/start").size(), 1u);
  EXPECT_TRUE(b._login_ist_gast());
  EXPECT_FALSE(ansicht_->isVisible());
  EXPECT_TRUE(anfragen_an("/login").empty());
}

// What the view shows for each answer, and where its controls lead: the
// second factor, the device limit and its replacement, a refusal, the
// sign-up mode the bridge opens it in, the close control.
TEST_F(Anmeldeansicht, EachAnswerShowsItsControlsAndEachControlCallsItsSlot) {
  skript("/login", {{200, {{"needs_2fa", true}, {"pending", "pend-1"}}},
                    {409, {{"error", "device_limit"}, {"devices", {{{"id", "s1"}, {"device_name", "Laptop"}}, {{"id", "s2"}}}}}},
                    {401, {{"code", "bad_credentials"}}}});
  skript("/login/2fa", {{401, {{"code", "code_invalid"}}}});
  b.setLoginVisible(true);
  eintragen("anmeldungEmail", "anna@example.org");
  eintragen("anmeldungPasswort", "pw");
  ASSERT_NO_FATAL_FAILURE(klicken("anmeldungAbsenden"));
  ASSERT_TRUE(bis([&] { return zu_sehen("anmeldungCode"); }));
  EXPECT_FALSE(zu_sehen("anmeldungEmail"));
  EXPECT_FALSE(zu_sehen("anmeldungGast"));
  EXPECT_EQ(text_von("anmeldungAbsenden").toStdString(), satz("login.2fa.verify"));
  EXPECT_EQ(text_von("anmeldungStatus").toStdString(), satz("login.2fa.prompt"));
  eintragen("anmeldungCode", " 123456 ");
  ASSERT_NO_FATAL_FAILURE(klicken("anmeldungAbsenden"));
  ASSERT_TRUE(bis([&] { return anfragen_an("/login/2fa").size() == 1 && b.loginState().toMap()["statusKind"] == "error"; }));
  EXPECT_EQ(bodies("/login/2fa")[0]["pending"], "pend-1");
  EXPECT_EQ(bodies("/login/2fa")[0]["code"], "123456");
  EXPECT_TRUE(zu_sehen("anmeldungCode")) << "a refused code keeps its field";

  // Closed and opened again: clean, at the password step.
  ASSERT_NO_FATAL_FAILURE(klicken("anmeldungSchliessen"));
  ASSERT_TRUE(bis([&] { return !ansicht_->isVisible(); }));
  b.setLoginVisible(true);
  ASSERT_TRUE(bis([&] { return zu_sehen("anmeldungEmail"); }));
  EXPECT_TRUE(text_von("anmeldungPasswort").isEmpty());
  EXPECT_FALSE(zu_sehen("anmeldungStatus"));

  // The device limit: one entry per device, the unnamed one under its id;
  // choosing one repeats the sign-in replacing it.
  eintragen("anmeldungPasswort", "pw2");
  ASSERT_NO_FATAL_FAILURE(klicken("anmeldungAbsenden"));
  ASSERT_TRUE(bis([&] { return zu_sehen("anmeldungGeraet_1"); })) << text_von("anmeldungStatus").toStdString();
  EXPECT_EQ(text_von("anmeldungGeraet_0"), "Laptop");
  EXPECT_EQ(text_von("anmeldungGeraet_1"), "s2");
  EXPECT_EQ(text_von("anmeldungStatus").toStdString(), satz("login.device_limit"));
  ASSERT_NO_FATAL_FAILURE(klicken("anmeldungGeraet_0"));
  ASSERT_TRUE(bis([&] { return bodies("/login").size() == 3 && b.loginState().toMap()["statusKind"] == "error"; }));
  EXPECT_EQ(bodies("/login")[2]["replace"], "s1");
  EXPECT_EQ(bodies("/login")[2]["password"], "pw2");
  EXPECT_FALSE(zu_sehen("anmeldungGeraet_0")) << "a refusal ends the device choice";
  EXPECT_FALSE(text_von("anmeldungStatus").isEmpty());
  b.closeLogin();

  // Opened for sign-up, the view starts in that mode; the switch leads back.
  b.openSignup();
  b.setLoginVisible(true);
  ASSERT_TRUE(bis([&] { return ansicht_->isVisible(); }));
  EXPECT_EQ(text_von("anmeldungAbsenden").toStdString(), satz("login.submit_signup"));
  EXPECT_EQ(text_von("anmeldungModus").toStdString(), satz("login.mode_login"));
  ASSERT_NO_FATAL_FAILURE(klicken("anmeldungModus"));
  EXPECT_EQ(text_von("anmeldungAbsenden").toStdString(), satz("login.submit_login"));
  b.closeLogin();
  b.setLoginVisible(true);
  ASSERT_TRUE(bis([&] { return ansicht_->isVisible(); }));
  EXPECT_EQ(text_von("anmeldungAbsenden").toStdString(), satz("login.submit_login")) << "closing forgot the mode";
}

// A sign-up that went through leads on to the sign-in with the same fields.
TEST_F(Anmeldeansicht, ASignUpThatWentThroughLeadsOnToTheSignIn) {
  skript("/signup", {{200, {{"ok", true}, {"code", "signup"}, {"email_sent", true}}}});
  b.openSignup();
  b.setLoginVisible(true);
  eintragen("anmeldungEmail", "neu@example.org");
  eintragen("anmeldungPasswort", "Lange-Passphrase-42");
  ASSERT_NO_FATAL_FAILURE(klicken("anmeldungAbsenden"));
  ASSERT_TRUE(bis([&] { return b.loginState().toMap()["statusKind"] != "busy"; }));
  ASSERT_EQ(bodies("/signup").size(), 1u);
  EXPECT_EQ(b.loginState().toMap()["statusKind"], "success") << text_von("anmeldungStatus").toStdString();
  EXPECT_EQ(text_von("anmeldungAbsenden").toStdString(), satz("login.submit_login"));
  EXPECT_EQ(text_von("anmeldungEmail"), "neu@example.org");
  EXPECT_EQ(text_von("anmeldungPasswort"), "Lange-Passphrase-42");
}

// The reset: the address gets a code, then code and new password set it;
// the view leads on to the sign-in.
TEST_F(Anmeldeansicht, ThePasswordResetsInTwoStepsAndLeadsOnToTheSignIn) {
  skript("/reset/start", {{200, {{"ok", true}}}});
  skript("/reset/finish", {{200, {{"ok", true}}}});
  b.setLoginVisible(true);
  ASSERT_NO_FATAL_FAILURE(klicken("anmeldungVergessen"));
  EXPECT_FALSE(zu_sehen("anmeldungPasswort"));
  EXPECT_FALSE(zu_sehen("anmeldungGast"));
  EXPECT_EQ(text_von("anmeldungAbsenden").toStdString(), satz("login.reset.send"));
  eintragen("anmeldungEmail", " anna@example.org ");
  ASSERT_NO_FATAL_FAILURE(klicken("anmeldungAbsenden"));
  ASSERT_TRUE(bis([&] { return zu_sehen("anmeldungResetCode"); })) << text_von("anmeldungStatus").toStdString();
  ASSERT_EQ(bodies("/reset/start").size(), 1u);
  EXPECT_EQ(bodies("/reset/start")[0]["email"], "anna@example.org");
  EXPECT_TRUE(zu_sehen("anmeldungPasswort"));
  EXPECT_EQ(text_von("anmeldungAbsenden").toStdString(), satz("login.reset.finish"));
  eintragen("anmeldungResetCode", " 1234 ");
  eintragen("anmeldungPasswort", "Neue-Passphrase-7");
  ASSERT_NO_FATAL_FAILURE(klicken("anmeldungAbsenden"));
  ASSERT_TRUE(bis([&] { return !zu_sehen("anmeldungResetCode"); })) << text_von("anmeldungStatus").toStdString();
  ASSERT_EQ(bodies("/reset/finish").size(), 1u);
  EXPECT_EQ(bodies("/reset/finish")[0]["token"], "1234");
  EXPECT_EQ(bodies("/reset/finish")[0]["password"], "Neue-Passphrase-7");
  EXPECT_EQ(text_von("anmeldungAbsenden").toStdString(), satz("login.submit_login"));
  EXPECT_EQ(b.loginState().toMap()["statusKind"], "success");
  EXPECT_TRUE(bodies("/login").empty()) << "setting the password signs nobody in";
}

}  // namespace
}  // namespace quorvel::start
