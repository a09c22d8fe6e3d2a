#include <gtest/gtest.h>

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "qml_warnungen.h"
#include "../../discord/bot/qt/fake_dienst.h"
#include "auf_x.h"
#include "discord/bot/qt/discord_bot_app.h"
#include "einstellungen_im_speicher.h"
#include "gui_app.h"
#include "ui/qml/discord_bot_fenster.h"
#include "ui/qml/versteck_sicht.h"
#include "ui/shell/window.h"

// The shipped page of the voice bot's window over its bridge, the service a
// stand-in: every main state loads without a single QML warning, and on the
// tests' X server each one is drawn as it should be.
namespace quorvel::ui_qml {
namespace {

using discord_bot::bruecke::DiscordBotApp;
using discord_bot::bruecke::testing::FakeDienst;

constexpr int WARTEN_MS = 30000;

QQuickItem* finde(QQuickItem* wurzel, const QString& name) {
  if (!wurzel) return nullptr;
  if (wurzel->objectName() == name) return wurzel;
  for (auto* kind : wurzel->childItems()) {
    if (auto* treffer = finde(kind, name)) return treffer;
  }
  return nullptr;
}

// Whether the picture holds a pixel of about this colour.
bool hat_farbe(const QImage& bild, const QColor& farbe) {
  const QImage b = bild.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < b.height(); y += 2) {
    const auto* zeile = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < b.width(); x += 2) {
      const QColor c(zeile[x]);
      if (std::abs(c.red() - farbe.red()) < 12 && std::abs(c.green() - farbe.green()) < 12 &&
          std::abs(c.blue() - farbe.blue()) < 12) {
        return true;
      }
    }
  }
  return false;
}

class DiscordBotSeiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::gui_app();
    _set_qml_dir_for_tests(std::filesystem::path(QUORVEL_TEST_SOURCE_ROOT) / "qml");
    warnungen_.emplace();
    dienst->verhalten([](const QString& op, const QVariantList&) -> QVariant {
      if (op == "anforderungen") {
        return QVariantMap{{"stufe", "langsam"},
                           {"satz", "Das geht, aber der Bot antwortet langsamer."},
                           {"punkte", QVariantList{QVariantMap{{"id", "grafik"},
                                                               {"titel", "Grafikkarte"},
                                                               {"wert", "4 GB"},
                                                               {"ok", false},
                                                               {"hinweis", "Mehr Grafikspeicher macht ihn schneller."}}}},
                           {"gpu", "Testkarte"}};
      }
      if (op == "bausteine_stand") {
        return QVariantMap{{"fertig", false},
                           {"teile", QVariantList{QVariantMap{{"id", "paket"}, {"titel", "Bot-Paket"}, {"mb", 80}, {"da", false}},
                                                  QVariantMap{{"id", "node"}, {"titel", "Node"}, {"mb", 30}, {"da", true}}}}};
      }
      if (op == "einstellungen") {
        return QVariantMap{{"name", "Quorvel"}, {"volume", 0.8}, {"persona", "kumpel"}, {"modus", "vollgas"},
                           {"ki", QVariantMap{{"art", "stufe"}, {"stufe", ""}}}};
      }
      if (op == "ki_angebot") {
        return QVariantMap{
            {"stufen", QVariantList{QVariantMap{{"id", "leicht"}, {"titel", "Leicht"}, {"modell", "Klein"}, {"mb", 2000},
                                                {"empfohlen", true}, {"da", false}}}},
            {"empfehlung", "leicht"},
            {"ollama", QVariantList{QVariantMap{{"id", "ollama:llama3"}, {"name", "llama3"}}}},
            {"gefunden", QVariantList{}}};
      }
      if (op == "kanaele") {
        return QVariantList{QVariantMap{{"guildId", "11"}, {"guildName", "Stammtisch"},
                                        {"channels", QVariantList{QVariantMap{{"id", "22"}, {"name", "Plauderecke"}}}}}};
      }
      if (op == "status") return QVariantMap{{"online", true}};
      return {};
    });
    DiscordBotApp::Optionen o;
    o.dienst_fabrik = [d = dienst] { return std::static_pointer_cast<discord_bot::bruecke::BotDienst>(d); };
    o.fenster_factory = [this](DiscordBotApp& a) -> QObject* {
      fenster = new DiscordBotFenster(&a, &backend, &a);
      return fenster;
    };
    o.oeffne_url = [](const QString&) { return true; };
    app = std::make_unique<DiscordBotApp>(&cfg, &backend, nullptr, std::move(o));
  }
  void TearDown() override {
    if (app) app->schliessen(0.0);
    app.reset();
    warnungen_.reset();
    _set_qml_dir_for_tests(std::nullopt);
  }
  void ruhig() {
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->auftraege().isEmpty(); }, WARTEN_MS));
    QCoreApplication::processEvents();
  }
  std::vector<std::string> gefangen() { return warnungen_->gefangen(); }
  std::optional<testing::QmlWarnungen> warnungen_;
  // The window's picture once a frame with the latest state is on screen.
  QImage bild(bool echt) {
    if (!echt) return {};
    auto* sicht = fenster->view();
    QSignalSpy gemalt(sicht, &QQuickWindow::frameSwapped);
    sicht->update();
    EXPECT_TRUE(gemalt.wait(WARTEN_MS));
    return sicht->grabWindow();
  }

  // The four main states, each checked on the page's items; `echt`: also
  // on its picture.
  void durchlaufen(bool echt) {
    app->zeige();
    ASSERT_NE(fenster, nullptr) << app->meldung().value("code").toString().toStdString();
    QQuickItem* seite = fenster->root();
    ASSERT_NE(seite, nullptr);
    if (echt) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(fenster->view()));
    }
    ruhig();

    // Not set up: step 1 with the traffic light on "langsam".
    EXPECT_EQ(seite->property("schritt").toInt(), 1);
    auto* ampel = finde(seite, "ampel_langsam");
    ASSERT_NE(ampel, nullptr);
    EXPECT_EQ(ampel->property("color").value<QColor>(), QColor("#FAA61A"));
    EXPECT_EQ(finde(seite, "ampel_gut")->property("color").value<QColor>(), QColor("#2F3136"));
    if (echt) {
      const QImage b = bild(true);
      EXPECT_TRUE(hat_farbe(b, QColor("#FAA61A")));
      EXPECT_TRUE(hat_farbe(b, QColor("#0F1117")));
    }

    // Every set-up step, and a refused key on step 3.
    for (int s = 2; s <= 6; ++s) {
      seite->setProperty("schritt", s);
      QCoreApplication::processEvents();
    }
    seite->setProperty("schritt", 4);
    QCoreApplication::processEvents();
    EXPECT_TRUE(app->serverAbfrage());
    seite->setProperty("schritt", 3);
    app->pruefeSchluessel("   ");
    QCoreApplication::processEvents();
    EXPECT_FALSE(app->serverAbfrage());
    auto* schluessel_fehler = finde(seite, "schluesselFehler");
    ASSERT_NE(schluessel_fehler, nullptr);
    EXPECT_TRUE(finde(seite, "schrittSchluessel")->isVisible());
    EXPECT_TRUE(schluessel_fehler->isVisible());
    EXPECT_EQ(schluessel_fehler->property("text").toString(), "Gib zuerst den Bot-Schlüssel ein.");

    // Running, with the live view.
    seite->setProperty("schritt", 0);
    app->starten();
    ruhig();
    EXPECT_TRUE(app->kanalAbfrage());
    dienst->melder()({{"phase", "startet"}, {"schritt", "Alles wird vorbereitet."}});
    dienst->melder()({{"phase", "bereit"}, {"schritt", "Der Bot ist bereit."}});
    QCoreApplication::sendPostedEvents();
    ruhig();
    ASSERT_TRUE(dienst->ruf());
    dienst->ruf()({{"art", "transcript"}, {"text", "Hallo Bot"}, {"userName", "Mia"}});
    dienst->ruf()({{"art", "answer"}, {"text", "Hallo Mia!"}});
    dienst->ruf()({{"art", "status"}, {"state", "speaking"}});
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(finde(seite, "verlauf")->property("count").toInt(), 2);
    EXPECT_EQ(finde(seite, "ring")->property("border").value<QObject*>()->property("color").value<QColor>(),
              QColor("#5865F2"));
    EXPECT_TRUE(finde(seite, "laeuftMarke")->isVisible());
    EXPECT_TRUE(finde(seite, "stoppen")->isVisible());
    if (echt) {
      EXPECT_TRUE(hat_farbe(bild(true), QColor("#5865F2")));
    }

    // A start that failed: the banner with the service's sentence.
    dienst->melder()({{"phase", "fehler"},
                      {"schritt", "Der Start hat nicht geklappt."},
                      {"fehler", "Ein Netzanschluss war schon von einem anderen Programm belegt."},
                      {"code", "port"}});
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    auto* banner = finde(seite, "banner");
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(finde(seite, "bannerText")->property("text").toString(),
              "Ein Netzanschluss war schon von einem anderen Programm belegt.");
    EXPECT_TRUE(finde(seite, "starten")->isVisible());
    if (echt) {
      EXPECT_TRUE(hat_farbe(bild(true), QColor("#3A1F24")));
    }

    // The page's close button hides the window; the bot's state stays.
    QMetaObject::invokeMethod(seite, "hideRequested");
    EXPECT_FALSE(app->offen());
    EXPECT_EQ(app->phase(), "fehler");
    ruhig();
    EXPECT_EQ(gefangen(), std::vector<std::string>{});
  }

  std::shared_ptr<FakeDienst> dienst = std::make_shared<FakeDienst>();
  quorvel::testing::EinstellungenImSpeicher cfg;
  QObject backend;
  std::unique_ptr<DiscordBotApp> app;
  QPointer<DiscordBotFenster> fenster;
};

TEST_F(DiscordBotSeiteTest, DieSeiteLaedtUndZeigtJedenHauptzustandOhneWarnung) { durchlaufen(false); }

TEST_F(DiscordBotSeiteTest, AufEinemEchtenSchirmSiehtJederHauptzustandRichtigAus) {
  if (!testing::auf_x_server(true)) return;
  durchlaufen(true);
  // The window fits the screen it was shown on.
  const QRect frei = schirm_von(fenster->view())->availableGeometry();
  EXPECT_LE(fenster->view()->height(), frei.height());
  EXPECT_EQ(fenster->view()->width(), 960);
}

}  // namespace
}  // namespace quorvel::ui_qml
