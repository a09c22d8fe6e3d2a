#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../discord/bot/fake_discord.h"
#include "auf_x.h"
#include "ci_pflicht.h"
#include "data_folders.h"
#include "discord/bot/dienst/dienst.h"
#include "discord/bot/qt/bot_dienst.h"
#include "discord/bot/qt/discord_bot_app.h"
#include "einstellungen_im_speicher.h"
#include "gui_app.h"
#include "qml_warnungen.h"
#include "scoped_env.h"
#include "ui/qml/discord_bot_fenster.h"
#include "ui/qml/versteck_sicht.h"
#include "ui/shell/window.h"
#include "llama_ersatz.h"

// A new user sets the voice bot up and starts it from its window, on the
// tests' X server and by mouse and keyboard: the real page over the real
// bridge and service, with Discord's REST interface, the bot program and
// Piper as stand-ins, the language model behind a stand-in server, and the
// real whisper-server with the generated test model. Not one QML warning.
namespace quorvel::ui_qml {
namespace {

namespace fs = std::filesystem;
using discord_bot::bruecke::DiscordBotApp;

constexpr int WARTEN_MS = 60000;
const std::string KEY = std::string(26, 'M') + ".Gx1a2b." + std::string(38, 'k');


QQuickItem* finde(QQuickItem* wurzel, const std::function<bool(QQuickItem*)>& passt) {
  if (!wurzel) return nullptr;
  if (passt(wurzel)) return wurzel;
  for (auto* kind : wurzel->childItems()) {
    if (auto* treffer = finde(kind, passt)) return treffer;
  }
  return nullptr;
}
QQuickItem* benannt(QQuickItem* wurzel, const QString& name) {
  return finde(wurzel, [&](QQuickItem* i) { return i->objectName() == name; });
}
// A visible button or label of that text.
QQuickItem* mit_text(QQuickItem* wurzel, const QString& text) {
  return finde(wurzel, [&](QQuickItem* i) { return i->isVisible() && i->property("text").toString() == text; });
}

class DiscordBotEinrichtungTest : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    testing::gui_app();
    _set_qml_dir_for_tests(fs::path(QUORVEL_TEST_SOURCE_ROOT) / "qml");
  }
  void TearDown() override {
    if (app) app->schliessen(8.0);
    app.reset();
    discord.reset();
    env.clear();
    _set_qml_dir_for_tests(std::nullopt);
    DataFolderTest::TearDown();
  }

  // The components as a developer build finds them through its overrides.
  void bausteine_bereitstellen() {
    const fs::path paket = work() / "paket";
    fs::create_directories(paket / "dist");
    std::ofstream(paket / "dist" / "index.js")
        << nlohmann::json{{"art", "spricht"}, {"protokoll", (work() / "bot.jsonl").string()}}.dump();
    const fs::path stimme = work() / "stimme" / "de_DE-thorsten-medium.onnx";
    fs::create_directories(stimme.parent_path());
    std::ofstream(stimme) << "gut";
    std::ofstream(stimme.string() + ".json") << "{}";
    const fs::path llama = work() / "llama" / "llama-server";
    fs::create_directories(llama.parent_path());
    std::ofstream(llama) << quorvel::testing::LLAMA_ERSATZ;
    fs::permissions(llama, fs::perms::owner_all);
    std::ofstream(work() / "modell.gguf") << "GGUF";
    const std::pair<const char*, fs::path> werte[] = {
        {"QUORVEL_DISCORD_BOT_PAKET", paket},
        {"QUORVEL_DISCORD_BOT_NODE", fs::path(QUORVEL_FAKE_DISCORD_BOT)},
        {"QUORVEL_DISCORD_BOT_PIPER", fs::path(QUORVEL_TEST_SOURCE_ROOT) / "tests/discord/bot/fake_piper/piper.py"},
        {"QUORVEL_DISCORD_BOT_STIMME", stimme},
        {"QUORVEL_DISCORD_BOT_LLAMA", llama},
        {"QUORVEL_DISCORD_BOT_LLM", work() / "modell.gguf"},
        {"QUORVEL_DISCORD_BOT_WHISPER", whisper},
        {"QUORVEL_DISCORD_BOT_WHISPER_MODELL", fs::path(QUORVEL_TEST_MODELS) / "ggml-tiny-words.bin"},
    };
    for (const auto& [name, wert] : werte) env.push_back(std::make_unique<quorvel::testing::ScopedEnv>(name, wert.string()));
  }

  void aufbauen() {
    discord = std::make_unique<quorvel::testing::FakeDiscord>(work() / "zert");
    discord->bot("1234567890123456789", "Quasselbot", "987654321098765432");
    discord->setze("/users/@me/guilds", {200, R"([{"id":"11","name":"Stammtisch","icon":null}])"});
    discord_bot::dienst::Optionen o;
    o.basis = work() / "bot";
    o.discord = discord->adressen(5.0);
    o.discord.web = "https://discord.com";
    o.gpu_messen = [] { return discord_bot::ampel::Gpu{"Testkarte", 16.0, "nvidia", "cuda", true}; };
    o.ram_gb = [] { return 32.0; };
    o.gefundene = [] { return std::vector<discord_bot::modelle::Eintrag>{}; };
    o.ollama_modelle = [] { return std::optional<std::vector<discord_bot::modelle::Eintrag>>(); };
    o.ollama_url = "http://127.0.0.1:1";
    o.whisper_threads = 2;
    DiscordBotApp::Optionen b;
    b.dienst_fabrik = [o] { return discord_bot::bruecke::echter_dienst(o); };
    b.fenster_factory = [this](DiscordBotApp& a) -> QObject* {
      fenster = new DiscordBotFenster(&a, &backend, &a);
      return fenster;
    };
    b.oeffne_url = [this](const QString& url) {
      geoeffnet << url;
      return true;
    };
    app = std::make_unique<DiscordBotApp>(&cfg, &backend, nullptr, std::move(b));
  }

  QQuickWindow* sicht() { return fenster->view(); }
  // A user's click in the middle of the item, once it can be clicked.
  void klick(QQuickItem* item, const char* wozu) {
    ASSERT_NE(item, nullptr) << wozu;
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->isVisible() && item->isEnabled(); }, WARTEN_MS)) << wozu;
    const QPointF mitte = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(sicht(), Qt::LeftButton, {}, mitte.toPoint());
    QCoreApplication::processEvents();
  }
  void weiter(QQuickItem* seite, int nach) {
    klick(benannt(seite, "weiter"), "weiter");
    ASSERT_TRUE(QTest::qWaitFor([&] { return seite->property("schritt").toInt() == nach; }, WARTEN_MS))
        << "step " << nach;
  }

  fs::path whisper = fs::path(QUORVEL_DEPS_CACHE) / "whisper.cpp-1.9.1" / "bin" / "whisper-server";
  std::vector<std::unique_ptr<quorvel::testing::ScopedEnv>> env;
  std::unique_ptr<quorvel::testing::FakeDiscord> discord;
  quorvel::testing::EinstellungenImSpeicher cfg;
  QObject backend;
  std::unique_ptr<DiscordBotApp> app;
  QPointer<DiscordBotFenster> fenster;
  QStringList geoeffnet;
};

TEST_F(DiscordBotEinrichtungTest, EinNeuerNutzerRichtetDenBotEinStartetIhnHoertIhnUndStopptIhn) {
  if (!testing::auf_x_server(true)) return;
  if (!fs::exists(whisper)) QUORVEL_SKIP_OR_FAIL_IN_CI("no real whisper-server: run tools/build-engines.sh");
  testing::QmlWarnungen warnungen;
  bausteine_bereitstellen();
  aufbauen();
  app->zeige();
  ASSERT_NE(fenster, nullptr) << app->meldung().value("code").toString().toStdString();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sicht()));
  QQuickItem* seite = fenster->root();
  ASSERT_NE(seite, nullptr);
  ASSERT_EQ(seite->property("schritt").toInt(), 1) << "a new user starts at the beginning";

  // 1: the hardware light for this PC, then 2: every component is there.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !app->hardware().value("stufe").toString().isEmpty(); }, WARTEN_MS));
  EXPECT_EQ(app->hardware().value("stufe").toString(), "gut");
  weiter(seite, 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return app->bausteine().value("fertig").toBool(); }, WARTEN_MS))
      << QVariant(app->bausteine()).toString().toStdString();
  weiter(seite, 3);

  // 3: the key, typed into its field and checked with Discord.
  klick(benannt(seite, "schluesselFeld"), "key field");
  for (const char c : KEY) QTest::keyClick(sicht(), c);
  klick(benannt(seite, "pruefen"), "check");
  ASSERT_TRUE(QTest::qWaitFor([&] { return app->schluesselVorhanden(); }, WARTEN_MS))
      << app->schluesselFehler().value("code").toString().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return benannt(seite, "botName")->isVisible(); }, WARTEN_MS));
  EXPECT_EQ(benannt(seite, "botName")->property("text").toString().toStdString(), "Dein Bot heißt Quasselbot");
  weiter(seite, 4);

  // 4: the invitation opens Discord's page; the server shows up.
  klick(mit_text(seite, "Einladen"), "invite");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !geoeffnet.isEmpty(); }, WARTEN_MS));
  EXPECT_TRUE(geoeffnet.at(0).startsWith("https://discord.com/oauth2/authorize?")) << geoeffnet.at(0).toStdString();
  EXPECT_TRUE(geoeffnet.at(0).contains("client_id=987654321098765432"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return mit_text(seite, "Stammtisch") != nullptr; }, WARTEN_MS));
  weiter(seite, 5);
  weiter(seite, 6);

  // 6: "Bot starten" brings it up to the live view.
  EXPECT_EQ(benannt(seite, "weiter")->property("text").toString().toStdString(), "Bot starten");
  weiter(seite, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return app->phase() != "startet"; }, 180000));
  ASSERT_EQ(app->phase(), "bereit") << app->meldung().value("text").toString().toStdString();
  EXPECT_TRUE(app->eingerichtet());
  ASSERT_TRUE(QTest::qWaitFor([&] { return benannt(seite, "laeuftMarke")->isVisible(); }, WARTEN_MS));

  // What the bot heard through the recogniser and the answer it spoke.
  ASSERT_TRUE(QTest::qWaitFor([&] { return benannt(seite, "verlauf")->property("count").toInt() >= 2; }, WARTEN_MS));
  const auto verlauf = app->verlauf();
  EXPECT_EQ(verlauf.at(0).toMap().value("wer").toString(), "Ana");
  EXPECT_TRUE(verlauf.at(1).toMap().value("bot").toBool());
  EXPECT_TRUE(verlauf.at(1).toMap().value("text").toString().startsWith("Hallo Ana (")) << verlauf.at(1).toMap().value("text").toString().toStdString();

  // Stop: everything of the run ends, the start button is back.
  klick(benannt(seite, "stoppen"), "stop");
  ASSERT_TRUE(QTest::qWaitFor([&] { return app->phase() == "aus" && app->auftraege().isEmpty(); }, WARTEN_MS));
  EXPECT_TRUE(QTest::qWaitFor([&] { return benannt(seite, "starten")->isVisible(); }, WARTEN_MS));
  EXPECT_FALSE(fs::exists(work() / "bot" / "kinder.json")) << "no child of the run is left";
  EXPECT_EQ(warnungen.gefangen(), std::vector<std::string>{});
}

}  // namespace
}  // namespace quorvel::ui_qml
