#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "../fake_discord.h"
#include "data_folders.h"
#include "discord/bot/dienst/dienst.h"
#include "discord/bot/qt/bot_dienst.h"
#include "discord/bot/qt/discord_bot_app.h"
#include "einstellungen_im_speicher.h"
#include "qt_app.h"

// The bridge over the real service, with Discord's REST interface a fake on
// this machine: the set-up steps a new user goes through.
namespace quorvel::discord_bot::bruecke {
namespace {

constexpr int WARTEN_MS = 30000;
const QString KEY = QString(26, 'M') + ".Gx1a2b." + QString(38, 'k');

class EchterDienstTest : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    quorvel::testing::qt_app<QCoreApplication>();
    discord = std::make_unique<quorvel::testing::FakeDiscord>(work() / "zert");
    dienst::Optionen o;
    o.basis = work() / "bot";
    o.discord = discord->adressen(2.0);
    o.discord.web = "https://discord.com";
    DiscordBotApp::Optionen b;
    b.dienst_fabrik = [o] { return echter_dienst(o); };
    b.oeffne_url = [this](const QString& url) {
      geoeffnet << url;
      return true;
    };
    app = std::make_unique<DiscordBotApp>(&cfg, nullptr, nullptr, std::move(b));
  }
  void TearDown() override {
    if (app) app->schliessen();
    app.reset();
    discord.reset();
    DataFolderTest::TearDown();
  }
  void ruhig() {
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->auftraege().isEmpty(); }, WARTEN_MS));
  }

  std::unique_ptr<quorvel::testing::FakeDiscord> discord;
  quorvel::testing::EinstellungenImSpeicher cfg;
  std::unique_ptr<DiscordBotApp> app;
  QStringList geoeffnet;
};

TEST_F(EchterDienstTest, EinNeuerNutzerPrueftDenSchluesselLaedtDenBotEinUndSiehtSeineServer) {
  discord->bot("1234567890123456789", "Quasselbot", "987654321098765432");
  discord->setze("/users/@me/guilds", {200, R"([{"id":"11","name":"Stammtisch","icon":null}])"});
  QSignalSpy geprueft(app.get(), &DiscordBotApp::schluesselGeprueft);
  app->pruefeSchluessel("  Bot " + KEY + " ");
  ruhig();
  ASSERT_EQ(geprueft.count(), 1);
  EXPECT_TRUE(geprueft.at(0).at(0).toBool()) << app->schluesselFehler().value("code").toString().toStdString();
  EXPECT_EQ(app->bot().value("bot_name").toString(), "Quasselbot");
  EXPECT_EQ(app->bot().value("app_id").toString(), "987654321098765432");

  app->einladen();
  ruhig();
  ASSERT_EQ(geoeffnet.size(), 1);
  EXPECT_TRUE(geoeffnet.at(0).startsWith("https://discord.com/oauth2/authorize?")) << geoeffnet.at(0).toStdString();
  for (const char* teil : {"client_id=987654321098765432", "scope=bot", "permissions=36701184"}) {
    EXPECT_TRUE(geoeffnet.at(0).contains(teil)) << teil;
  }
  app->ladeServer();
  ruhig();
  ASSERT_EQ(app->serverListe().size(), 1);
  EXPECT_EQ(app->serverListe().at(0).toMap().value("name").toString(), "Stammtisch");

  // A fresh look at the service finds the key stored.
  app->aktualisiere();
  ruhig();
  EXPECT_TRUE(app->schluesselVorhanden());
  for (const auto& anfrage : discord->anfragen()) EXPECT_EQ(anfrage.authorization, "Bot " + KEY.toStdString());
}

TEST_F(EchterDienstTest, EinSchluesselDenDiscordNichtKenntWirdAbgelehnt) {
  discord->setze("/users/@me", {401, ""});
  QSignalSpy geprueft(app.get(), &DiscordBotApp::schluesselGeprueft);
  app->pruefeSchluessel(KEY);
  ruhig();
  ASSERT_EQ(geprueft.count(), 1);
  EXPECT_FALSE(geprueft.at(0).at(0).toBool());
  EXPECT_EQ(app->schluesselFehler().value("code").toString(), "ungueltig");
  EXPECT_FALSE(app->schluesselFehler().value("text").toString().contains(KEY));
  EXPECT_FALSE(app->schluesselVorhanden());
}

// QML hands maps in key order and numbers as doubles: the service still
// sees the fields in its record's order and whole numbers as integers.
TEST_F(EchterDienstTest, EinstellungenErreichenDenDienstInSeinerOrdnungUndGanzeZahlenGanz) {
  app->setzeEinstellungen(QVariantMap{{"persona", "laut"}, {"answerLength", "endlos"}});
  ruhig();
  EXPECT_EQ(app->einstellungFehler().value("text").toString().toStdString(),
            "Den Charakter gibt es nicht. Wähle Kumpel, Sachlich oder Frech.");
  EXPECT_EQ(app->einstellungFehler().value("felder").toStringList(), (QStringList{"answerLength", "persona"}));

  app->setzeEinstellungen(QVariantMap{{"followupSeconds", 5.0}, {"volume", 1.0}});
  ruhig();
  EXPECT_TRUE(app->einstellungFehler().isEmpty()) << app->einstellungFehler().value("text").toString().toStdString();
  EXPECT_EQ(app->einstellungen().value("followupSeconds").toInt(), 5);
  EXPECT_EQ(app->einstellungen().value("volume").toDouble(), 1.0);

  app->setzeEinstellungen(QVariantMap{{"followupSeconds", 5.5}});
  ruhig();
  EXPECT_EQ(app->einstellungFehler().value("code").toString(), "einstellung");
  EXPECT_EQ(app->einstellungen().value("followupSeconds").toInt(), 5);
}

}  // namespace
}  // namespace quorvel::discord_bot::bruecke
