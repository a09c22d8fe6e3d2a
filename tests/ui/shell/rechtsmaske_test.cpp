// The legal mask in the program's own welcome window, with the real gate
// behind it and the account server of the tests: the test clicks the mask's
// own controls. Each test runs again in a child of this binary on an X server
// of its own, whose application object is made on that server: the window is
// a real X window, whatever ran before in this process.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

#include "../../account/konto_fixture.h"
#include "account/anfragen.h"
#include "account/legal_acceptance.h"
#include "account/signatur_ring.h"
#include "account/qt/legal_gate.h"
#include "auf_x.h"
#include "fake_server/konto_server.h"
#include "window_fixture.h"

namespace quorvel::ui_qml::testfakes {
namespace {

using nlohmann::json;
namespace la = account::legal_acceptance;

std::mutex warn_lock;
std::vector<std::string> warnungen;
// Only what QML reports counts: the offscreen platform's own notes do not.
void fangen(QtMsgType art, const QMessageLogContext& ort, const QString& text) {
  if (art == QtDebugMsg || art == QtInfoMsg) return;
  const bool qml = (ort.category && std::string_view(ort.category).starts_with("qml")) || text.contains(".qml");
  if (!qml) return;
  const std::lock_guard lock(warn_lock);
  warnungen.push_back(text.toStdString());
}

// Set in the child that runs a test on the X server.
bool im_kind() { return testing::im_x_kind(); }

class RechtsmaskeTest : public WindowTest {
 protected:
  void SetUp() override {
    if (!im_kind()) return;
    WindowTest::SetUp();
    konto_.SetUpFuer();
    account::setze_basis(server_.basis());
    {
      const std::lock_guard lock(warn_lock);
      warnungen.clear();
    }
    alt_ = qInstallMessageHandler(fangen);
  }
  void TearDown() override {
    if (!im_kind()) return;
    WindowTest::TearDown();
    qInstallMessageHandler(alt_);
    account::setze_basis({});
    konto_.TearDownFuer();
  }
  // The account side of the fixture, without a second test object.
  struct Konto : testing::KontoTest {
    void SetUpFuer() { SetUp(); }
    void TearDownFuer() { TearDown(); }
    void TestBody() override {}
    using KontoTest::angemeldet;
    using KontoTest::server;
  };

  // This one test again in a child on an X server of its own, without a
  // window manager; no X server is a failure here.
  static bool auf_x_server() { return testing::auf_x_server(false, true); }

  QQuickItem* element(const char* name) {
    return fenster->welcome() ? fenster->welcome()->findChild<QQuickItem*>(name) : nullptr;
  }
  // Where the control is once the window has laid itself out: a line that
  // just appeared (an error) moves the buttons below it only at the next
  // polish, and a click at the old place hits another control.
  void klicken(const char* name) {
    ASSERT_TRUE(QQuickTest::qWaitForPolish(fenster->welcome()));
    QQuickItem* item = element(name);
    ASSERT_NE(item, nullptr) << name;
    ASSERT_TRUE(item->isVisible()) << name;
    const QPointF mitte = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(fenster->welcome(), Qt::LeftButton, {}, mitte.toPoint());
  }
  bool bis(const std::function<bool()>& fertig) {
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fertig()) {
      if (std::chrono::steady_clock::now() > ende) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
  }
  json proof() const {
    return konto_.server.token({{"purpose", "legal-proof"},
                                {"sub", subject_},
                                {"accepted_at", 1766000000},
                                {"terms_version", la::TERMS_VERSION},
                                {"privacy_version", la::PRIVACY_VERSION},
                                {"terms_sha256", la::DOCUMENT_HASH_PAIRS().front().first},
                                {"privacy_sha256", la::DOCUMENT_HASH_PAIRS().front().second}});
  }
  QmlWindow& mit_echtem_gate() {
    Werkzeuge w = werkzeuge();
    w.legal_gate = [](QObject* p) { return new account::LegalGate(p); };
    fenster = std::make_unique<QmlWindow>(std::move(w), nullptr,
                                          FensterOptionen{.hauptfenster_spaeter = true, .bei_ladefehler = nullptr});
    return *fenster;
  }
  void angemeldet_ohne_annahme() {
    static int n = 0;
    const std::string name = "maske" + std::to_string(++n);
    subject_ = "u-" + name;
    signatur_ring::setze_schluessel({konto_.server.public_b64(), server_.ring().public_b64()});
    server_.sitzung("r-" + name, subject_, "s-" + name);
    account::save_state(konto_.angemeldet(name));
    server_.skript("/legal/status", {quorvel::testing::FakeKontoServer::json(200, {{"terms_version", la::TERMS_VERSION}, {"privacy_version", la::PRIVACY_VERSION}, {"required", true}})});
  }

  Konto konto_;
  testing::FakeKontoServer server_;
  std::string subject_;
  QtMessageHandler alt_ = nullptr;

  std::vector<testing::FakeKontoServer::Anfrage> legal() const {
    auto alle = server_.anfragen();
    std::erase_if(alle, [](const auto& a) { return !a.pfad.starts_with("/legal/"); });
    return alle;
  }
};

TEST_F(RechtsmaskeTest, TheUserAcceptsThroughTheMasksOwnControls) {
  if (!auf_x_server()) return;
  angemeldet_ohne_annahme();
  QmlWindow& w = mit_echtem_gate();
  ASSERT_TRUE(w.show_welcome());
  ASSERT_TRUE(bis([&] { return element("rechtsmaskeBestaetigen") && element("rechtsmaskeBestaetigen")->isVisible(); }))
      << "the mask shows once the server answered";
  EXPECT_TRUE(w.show_legal_gate());

  // Confirming without the two boxes is refused with the mask's sentence.
  klicken("rechtsmaskeBestaetigen");
  ASSERT_TRUE(bis([&] { return element("rechtsmaskeFehler")->isVisible(); }));

  server_.skript("/legal/accept", {quorvel::testing::FakeKontoServer::json(200, {{"required", false}, {"proof", proof()}})});
  klicken("rechtsmaskeAgb");
  klicken("rechtsmaskeDatenschutz");
  klicken("rechtsmaskeBestaetigen");
  ASSERT_TRUE(bis([&] { return !element("rechtsmaskeBestaetigen")->isVisible(); }))
      << "the mask closes; shown: " << element("rechtsmaskeFehler")->property("text").toString().toStdString();
  EXPECT_TRUE(la::local_access_allowed());
  EXPECT_EQ(legal().back().pfad, "/legal/accept");
  const std::lock_guard lock(warn_lock);
  EXPECT_TRUE(warnungen.empty()) << warnungen.front();
}

TEST_F(RechtsmaskeTest, ARefusedAcceptanceStaysAndRetryAsksAgain) {
  if (!auf_x_server()) return;
  angemeldet_ohne_annahme();
  mit_echtem_gate().show_welcome();
  ASSERT_TRUE(bis([&] { return element("rechtsmaskeBestaetigen") && element("rechtsmaskeBestaetigen")->isVisible(); }));
  server_.skript("/legal/accept", {quorvel::testing::FakeKontoServer::json(404, json::object())});
  klicken("rechtsmaskeAgb");
  klicken("rechtsmaskeDatenschutz");
  klicken("rechtsmaskeBestaetigen");
  ASSERT_TRUE(bis([&] { return element("rechtsmaskeErneut")->isVisible(); }));
  EXPECT_TRUE(element("rechtsmaskeBestaetigen")->isVisible()) << "declined: the mask stays";
  EXPECT_FALSE(la::local_access_allowed());

  const std::size_t vorher = legal().size();
  server_.skript("/legal/status", {quorvel::testing::FakeKontoServer::json(200, {{"terms_version", la::TERMS_VERSION}, {"privacy_version", la::PRIVACY_VERSION}, {"required", true}})});
  klicken("rechtsmaskeErneut");
  ASSERT_TRUE(bis([&] { return legal().size() == vorher + 1; }));
  EXPECT_EQ(legal().back().pfad, "/legal/status");
  const std::lock_guard lock(warn_lock);
  EXPECT_TRUE(warnungen.empty()) << warnungen.front();
}

}  // namespace
}  // namespace quorvel::ui_qml::testfakes
