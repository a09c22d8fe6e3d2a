#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include <nlohmann/json.hpp>

#include <fstream>

#include "../fake_discord.h"
#include "core/cancel_event.h"
#include "data_folders.h"
#include "discord/bot/dienst/dienst.h"
#include "discord/bot/fassade.h"
#include "discord/bot/laufteile.h"
#include "discord/bot/qt/bot_dienst.h"
#include "discord/bot/qt/discord_bot_app.h"
#include "einstellungen_im_speicher.h"
#include "qt_app.h"

// The bridge over the real service, with Discord's REST interface a fake on
// this machine: the set-up steps a new user goes through.
namespace quorvel::discord_bot::bruecke {
namespace {

namespace fs = std::filesystem;

constexpr int WARTEN_MS = 30000;
const QString KEY = QString(26, 'M') + ".Gx1a2b." + QString(38, 'k');

struct StilleSprache : laufteile::Sprachdienst {
  void starten(const core::CancelEvent&) override {}
  void stoppen() noexcept override {}
};

struct LeeresBackend : fassade::SprachBackend {
  fassade::SttErgebnis stt(const std::string&, const std::string&) override { return {}; }
  std::string tts(const std::string&) override { return {}; }
  nlohmann::json status() override { return nlohmann::json::object(); }
  void laden(const std::string&, const std::string&, const std::string&) override {}
  void entladen(const std::string&) override {}
};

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
    // The bot program is the stand-in, the AI a model in an Ollama that is
    // never asked, the speech services quiet.
    o.gpu_messen = [] { return ampel::Gpu{}; };
    o.ollama_url = "http://127.0.0.1:1";
    const fs::path paket = work() / "paket";
    fs::create_directories(paket);
    std::ofstream(paket / "index.json") << nlohmann::json{{"art", "gut"}, {"protokoll", (work() / "bot.log").string()}}.dump();
    o.fabrik.bauteile = [w = work(), paket](const std::string&, const nlohmann::ordered_json&) {
      dienst::Bauteile t;
      t.node = fs::path(QUORVEL_FAKE_DISCORD_BOT);
      t.einstieg = paket / "index.json";
      t.paket_ordner = paket;
      t.piper = w / "piper";
      t.stimme = w / "stimme.onnx";
      t.whisper = w / "whisper-server";
      t.whisper_modell = w / "ggml.bin";
      return t;
    };
    o.fabrik.ollama_da = [](const nlohmann::ordered_json&) { return true; };
    o.fabrik.sprache = [](const dienst::Bauteile&, const dienst::SprachStart&) -> std::optional<dienst::Sprachteile> {
      return dienst::Sprachteile{std::make_shared<StilleSprache>(), std::make_shared<StilleSprache>(),
                                 std::make_shared<LeeresBackend>()};
    };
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

TEST_F(EchterDienstTest, EinNeuerNutzerStartetDenBotAusDemFensterUndLiestSeinGespraech) {
  discord->bot();
  app->pruefeSchluessel(KEY);
  ruhig();
  ASSERT_TRUE(app->schluesselVorhanden());
  app->waehleKi(QVariantMap{{"art", "ollama"}, {"ollama", "qwen3:4b"}});
  ruhig();
  ASSERT_TRUE(app->einstellungFehler().isEmpty()) << app->einstellungFehler().value("text").toString().toStdString();

  app->starten();
  ASSERT_TRUE(QTest::qWaitFor([&] { return app->phase() != "startet"; }, 120000));
  ASSERT_EQ(app->phase(), "bereit") << app->meldung().value("text").toString().toStdString();
  EXPECT_EQ(app->zustand(), "bereit");
  EXPECT_TRUE(app->eingerichtet());
  EXPECT_TRUE(app->phasenSchritte().contains("Alles wird vorbereitet."));
  EXPECT_EQ(app->phasenSchritte().count("Der Bot meldet sich bei Discord an."), 1);
  // The stand-in talks: its transcript and answer reach the conversation.
  ASSERT_TRUE(QTest::qWaitFor([&] { return app->verlauf().size() >= 2; }, 60000));
  EXPECT_EQ(app->verlauf().at(0).toMap().value("wer").toString(), "Ana");
  EXPECT_TRUE(app->verlauf().at(1).toMap().value("bot").toBool());

  app->stoppen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return app->phase() == "aus" && app->auftraege().isEmpty(); }, 60000));
  EXPECT_FALSE(app->laeuft());
  EXPECT_TRUE(app->kanaele().isEmpty());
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
