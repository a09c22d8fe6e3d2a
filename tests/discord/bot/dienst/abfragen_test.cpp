#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "data_folders.h"
#include "discord/bot/dienst/dienst.h"
#include "discord/bot/bausteine/bausteine.h"
#include "discord/bot/laufteile.h"
#include "discord/bot_kern/fehler.h"

namespace quorvel::discord_bot::dienst {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// The bot's control interface as a table the test fills.
struct FakeSteuerung : laufteile::Steuerung {
  void config_setzen(const ordered_json&) override {}
  ordered_json status() override {
    if (stumm) throw fehler::DiscordBotFehler("steuerung", "Der Bot antwortet nicht. Starte ihn neu, wenn das so bleibt.");
    return antwort;
  }
  ordered_json kanaele() override { return kanal_antwort; }
  void beitreten(const std::string& g, const std::string& c) override { beigetreten = g + "/" + c; }
  void verlassen() override { verlassen_ = true; }
  void beenden() noexcept override {}
  std::shared_ptr<laufteile::EreignisLeser> leser(laufteile::Ereignisruf r) override {
    struct L : laufteile::EreignisLeser {
      void starten() override { ++*starts; }
      void stoppen() noexcept override { ++*stopps; }
      std::shared_ptr<int> starts, stopps;
    };
    auto l = std::make_shared<L>();
    l->starts = leser_starts;
    l->stopps = leser_stopps;
    ruf = std::move(r);
    return l;
  }
  std::shared_ptr<int> leser_starts = std::make_shared<int>(0), leser_stopps = std::make_shared<int>(0);
  laufteile::Ereignisruf ruf;
  bool stumm = false;
  ordered_json antwort = ordered_json::object();
  ordered_json kanal_antwort = ordered_json::array();
  std::string beigetreten;
  bool verlassen_ = false;
};

class AbfragenTest : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    Optionen o;
    o.basis = work() / "bot";
    o.gpu_messen = [] { return ampel::Gpu{}; };  // no card
    o.ram_gb = [] { return 16.0; };
    o.gefundene = [this] { return funde; };
    o.ollama_modelle = [this] { return ollama; };
    dienst = std::make_unique<DiscordBotDienst>(o);
  }
  std::unique_ptr<DiscordBotDienst> dienst;
  std::shared_ptr<FakeSteuerung> s = std::make_shared<FakeSteuerung>();
  std::vector<modelle::Eintrag> funde;
  std::optional<std::vector<modelle::Eintrag>> ollama;
};

TEST_F(AbfragenTest, TheStatusCarriesTheServicesPhase) {
  EXPECT_EQ(dienst->status().dump(), R"({"phase":"aus","online":false})");
  dienst->phase_melden(Phase::startet, "x");
  EXPECT_EQ(dienst->status().dump(), R"({"phase":"startet","online":false})");
  dienst->steuerung_setzen(s);
  s->stumm = true;
  EXPECT_EQ(dienst->status().dump(),
            R"({"phase":"startet","online":false,"error":"Der Bot antwortet nicht. Starte ihn neu, wenn das so bleibt."})");
  s->stumm = false;
  dienst->phase_melden(Phase::bereit, "x");
  s->antwort = ordered_json::array({1});
  EXPECT_EQ(dienst->status().dump(), R"({"phase":"bereit"})");
  s->antwort = {{"phase", "bot"}, {"online", true}, {"guild", "G"}};
  EXPECT_EQ(dienst->status().dump(), R"({"phase":"bereit","online":true,"guild":"G"})");
  dienst->phase_melden(Phase::fehler, "x");
  EXPECT_EQ(dienst->status().dump(), R"({"phase":"fehler","online":false})");
}

TEST_F(AbfragenTest, ChannelsJoinAndLeaveNeedAReadyBot) {
  const auto code = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const fehler::DiscordBotFehler& e) {
      EXPECT_EQ(e.text(), "Der Bot läuft nicht. Starte ihn zuerst.");
      return e.code();
    }
    return std::string("(kein Fehler)");
  };
  EXPECT_EQ(code([&] { dienst->kanaele(); }), "nicht_bereit");
  dienst->steuerung_setzen(s);
  dienst->phase_melden(Phase::startet, "x");
  EXPECT_EQ(code([&] { dienst->kanaele(); }), "nicht_bereit");
  EXPECT_EQ(code([&] { dienst->beitreten("1", "2"); }), "nicht_bereit");
  EXPECT_EQ(code([&] { dienst->verlassen(); }), "nicht_bereit");
  dienst->phase_melden(Phase::bereit, "x");
  s->kanal_antwort = ordered_json::parse(R"([
      "kaputt",
      {"guildId": 123, "guildName": "Eins", "channels": [{"id": 7, "name": "Talk"}, "x", {"name": "ohne id"}]},
      {"guildId": "9"}])");
  EXPECT_EQ(dienst->kanaele().dump(),
            R"([{"guildId":"123","guildName":"Eins","channels":[{"id":"7","name":"Talk"},{"id":"","name":"ohne id"}]},)"
            R"({"guildId":"9","guildName":"","channels":[]}])");
  dienst->beitreten("123", "7");
  EXPECT_EQ(s->beigetreten, "123/7");
  dienst->verlassen();
  EXPECT_TRUE(s->verlassen_);
}

TEST_F(AbfragenTest, AnEmptyTierMeansTheRecommendationWithoutWritingIt) {
  EXPECT_EQ(dienst->empfohlene_stufe(), modelle::empfehlung(0.0, 16.0));
  const ordered_json ki = dienst->ki();
  EXPECT_EQ(ki["art"], "stufe");
  EXPECT_EQ(ki["stufe"], dienst->empfohlene_stufe());
  EXPECT_FALSE(fs::exists(dienst->pfade().einstellungen()));
  dienst->einstellungen_setzen({{"ki", {{"art", "datei"}, {"pfad", "/m.gguf"}, {"stufe", ""}}}});
  EXPECT_EQ(dienst->ki()["stufe"], "");
}

TEST_F(AbfragenTest, TheOfferHidesOllamasFilesOnlyWhileOllamaRuns) {
  funde = {{"a", "A", "Ollama", "/o/a", 10}, {"b", "B", "LM Studio", "/l/b", 20}};
  ordered_json angebot = dienst->ki_angebot();
  EXPECT_EQ(angebot["ollamaLaeuft"], false);
  EXPECT_EQ(angebot["ollama"].size(), 0u);
  EXPECT_EQ(angebot["gefunden"].size(), 2u);
  ASSERT_EQ(angebot["stufen"].size(), 3u);
  int empfohlen = 0;
  for (const auto& s : angebot["stufen"]) {
    empfohlen += s["empfohlen"].get<bool>();
    const auto* stufe = modelle::stufe(s["id"].get<std::string>());
    ASSERT_NE(stufe, nullptr);
    EXPECT_EQ(s["mb"], (stufe->bytes + 1048575) / 1048576);
    EXPECT_EQ(s["modell"], stufe->anzeige);
    EXPECT_EQ(s["da"], false);
  }
  EXPECT_EQ(empfohlen, 1);
  EXPECT_EQ(angebot["wahl"]["art"], "stufe");
  ollama = std::vector<modelle::Eintrag>{{"ollama:q", "q", "Ollama", "", 5}};
  angebot = dienst->ki_angebot();
  EXPECT_EQ(angebot["ollamaLaeuft"], true);
  ASSERT_EQ(angebot["gefunden"].size(), 1u);
  EXPECT_EQ(angebot["gefunden"][0]["quelle"], "LM Studio");
  EXPECT_EQ(angebot["ollama"][0]["name"], "q");
}

TEST_F(AbfragenTest, OneEventReaderAtATimeAndOnlyWhileReady) {
  dienst->ereignisse([](const ordered_json&) {});
  EXPECT_EQ(*s->leser_starts, 0);
  dienst->steuerung_setzen(s);
  dienst->phase_melden(Phase::bereit, "x");
  dienst->ereignisse([](const ordered_json&) {});
  dienst->ereignisse([](const ordered_json&) {});
  EXPECT_EQ(*s->leser_starts, 2);
  EXPECT_EQ(*s->leser_stopps, 1);
  dienst->schliessen();
  EXPECT_EQ(*s->leser_stopps, 2);
  EXPECT_EQ(dienst->phase(), Phase::aus);
}

}  // namespace
}  // namespace quorvel::discord_bot::dienst

namespace quorvel::discord_bot::dienst {
namespace {

TEST_F(AbfragenTest, TheLightCountsWhatIsStillToDownloadOnTheBasesDrive) {
  const auto stand = dienst->bausteine_stand();
  EXPECT_FALSE(stand.fertig);
  EXPECT_GT(stand.fehlend_mb, 0);
  const ampel::Ergebnis e = dienst->anforderungen();
  EXPECT_FALSE(e.stufe.empty());
  EXPECT_EQ(e.punkte.size(), 4u);
  // Measured for a folder that does not exist yet, and nothing made.
  EXPECT_FALSE(fs::exists(dienst->pfade().basis()));
}

}  // namespace
}  // namespace quorvel::discord_bot::dienst
