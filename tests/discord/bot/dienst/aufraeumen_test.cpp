#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <iterator>

#include "core/cancel_event.h"
#include "data_folders.h"
#include "discord/bot/dienst/dienst.h"
#include "discord/bot/laufteile.h"
#include "discord/bot_kern/kind.h"
#include "discord/bot_kern/logdatei.h"
#include "scoped_env.h"
#include "takt_uhr.h"

namespace quorvel::discord_bot::dienst {
namespace {

namespace fs = std::filesystem;

std::string lies(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A run part that counts its stops.
struct Teil : laufteile::EreignisLeser, laufteile::Sprachdienst, laufteile::Steuerung {
  void stoppen() noexcept override { ++stopps; }
  void beenden() noexcept override { ++beendet; }
  void config_setzen(const nlohmann::ordered_json&) override {}
  nlohmann::ordered_json status() override { return nlohmann::ordered_json::object(); }
  nlohmann::ordered_json kanaele() override { return nlohmann::ordered_json::array(); }
  void beitreten(const std::string&, const std::string&) override {}
  void verlassen() override {}
  std::shared_ptr<laufteile::EreignisLeser> leser(laufteile::Ereignisruf) override { return nullptr; }
  void starten(const core::CancelEvent&) override {}
  void starten() override {}
  std::atomic<int> stopps{0}, beendet{0};
};

class AufraeumenTest : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    Optionen o;
    o.basis = work() / "bot";
    o.uhr = uhr;
    dienst = std::make_unique<DiscordBotDienst>(o);
    dienst->dienstlog_setzen(log);
    dienst->melder_setzen([this](const Meldung& m) {
      {
        const std::lock_guard l(mx);
        meldungen.push_back(m);
      }
      cv.notify_all();
    });
  }
  void TearDown() override {
    uhr->oeffnen();
    dienst.reset();
    DataFolderTest::TearDown();
  }
  std::shared_ptr<kind::Kind> kind_das(const std::string& name) {
    auto k = std::make_shared<kind::Kind>(name, std::vector<std::string>{"/bin/sleep", "600"}, kind::Optionen{});
    k->start();
    dienst->kind_registrieren(k);
    return k;
  }
  bool gemeldet(std::size_t n) {
    std::unique_lock l(mx);
    return cv.wait_for(l, std::chrono::seconds(60), [&] { return meldungen.size() >= n; });
  }
  std::shared_ptr<quorvel::testing::TaktUhr> uhr = std::make_shared<quorvel::testing::TaktUhr>();
  std::shared_ptr<logdatei::Logdatei> log = std::make_shared<logdatei::Logdatei>(
      quorvel::testing::fresh_directory("dienst") / "dienst.log", std::make_shared<const logdatei::Schwaerzer>());
  std::unique_ptr<DiscordBotDienst> dienst;
  std::mutex mx;
  std::condition_variable cv;
  std::vector<Meldung> meldungen;
};

TEST_F(AufraeumenTest, TheBotInheritsOnlyTheAllowedNamesAndGetsTheRunsOwn) {
  quorvel::testing::EnvRestore zurueck({"Path", "TEMP", "GEHEIM_VON_MIR", "LLM_URL", "DISCORD_TOKEN", "http_proxy"});
  ::setenv("Path", "C:\\Windows", 1);
  ::setenv("TEMP", "/tmp/x", 1);
  ::setenv("http_proxy", "http://proxy:3128", 1);
  ::setenv("GEHEIM_VON_MIR", "nein", 1);
  ::setenv("LLM_URL", "http://fremd", 1);
  ::setenv("DISCORD_TOKEN", "fremd", 1);
  dienst->llm_key_setzen(std::string(48, 'b'));
  const auto env = dienst->bot_env("bot-key", "engine", "steuer", 4242, 0);
  EXPECT_EQ(env.at("Path"), "C:\\Windows");
  EXPECT_EQ(env.at("TEMP"), "/tmp/x");
  EXPECT_EQ(env.at("http_proxy"), "http://proxy:3128");
  EXPECT_FALSE(env.contains("GEHEIM_VON_MIR"));
  EXPECT_FALSE(env.contains("LLM_KEEP_ALIVE"));
  const std::map<std::string, std::string> eigene = {
      {"DISCORD_TOKEN", "bot-key"},
      {"MORVANE_DATA", dienst->pfade().daten().string()},
      {"MORVANE_ENGINE_URL", ""},
      {"QUORVEL_ENGINE_TOKEN", "engine"},
      {"LLM_KIND", "openai"},
      {"LLM_URL", "http://127.0.0.1:4242"},
      {"LLM_MODEL", "Qwen3-4B-Instruct-2507"},
      {"LLM_API_KEY", std::string(48, 'b')},
      {"MORVANE_CONTROL_PORT", "0"},
      {"QUORVEL_CONTROL_TOKEN", "steuer"},
      {"NODE_ENV", "production"}};
  for (const auto& [name, wert] : eigene) EXPECT_EQ(env.at(name), wert) << name;
  // Nothing else: every inherited name is on the list.
  for (const auto& [name, wert] : env) {
    std::string gross = name;
    for (auto& c : gross) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const bool erlaubt = std::find(BOT_UMGEBUNG.begin(), BOT_UMGEBUNG.end(), gross) != BOT_UMGEBUNG.end();
    EXPECT_TRUE(erlaubt || eigene.contains(name)) << name;
  }
  EXPECT_EQ(BOT_UMGEBUNG.size(), 31u);
  dienst->llm_plan_setzen(nlohmann::ordered_json{{"anzeige", "Mein Modell"}});
  EXPECT_EQ(dienst->bot_env("k", "e", "s", 1, 7).at("LLM_MODEL"), "Mein Modell");
}

TEST_F(AufraeumenTest, ADeadBotCleansUpAndReportsWithinOneRound) {
  auto bot = kind_das("bot");
  auto whisper = kind_das("whisper");
  auto llama = kind_das("llama");
  dienst->phase_melden(Phase::bereit, "Der Bot ist bereit.");
  ASSERT_TRUE(gemeldet(1));
  dienst->wache_starten();
  ASSERT_TRUE(uhr->wartet());
  const double vorher = uhr->sekunden();
  bot->stoppen(0.5);
  uhr->weiter();
  ASSERT_TRUE(gemeldet(2));
  EXPECT_LE(uhr->sekunden() - vorher, WACHE_TAKT_S + 1e-6);
  {
    const std::lock_guard l(mx);
    EXPECT_EQ(meldungen[1].phase, "fehler");
    EXPECT_EQ(meldungen[1].code, "unerwartet");
    EXPECT_EQ(meldungen[1].fehler, "Der Bot wurde unerwartet beendet. Starte ihn noch einmal.");
  }
  EXPECT_FALSE(whisper->lebt());
  EXPECT_FALSE(llama->lebt());
  EXPECT_TRUE(dienst->kinder().empty());
  EXPECT_FALSE(fs::exists(dienst->pfade().pid_datei()));
  EXPECT_NE(lies(log->pfad()).find("[dienst] Unerwartet beendet: bot"), std::string::npos);
}

TEST_F(AufraeumenTest, PiperIsNeverWatched) {
  auto piper = kind_das("piper");
  kind_das("bot");
  dienst->phase_melden(Phase::bereit, "x");
  ASSERT_TRUE(gemeldet(1));
  dienst->wache_starten();
  piper->stoppen(0.5);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(uhr->wartet());
    uhr->weiter();
  }
  ASSERT_TRUE(uhr->wartet());
  EXPECT_EQ(dienst->phase(), Phase::bereit);
  EXPECT_EQ(dienst->kinder().size(), 2u);
}

TEST_F(AufraeumenTest, TheCleanUpStopsEveryPartOnceInOrderAndAgainIsHarmless) {
  auto teil = std::make_shared<Teil>();
  auto bot = kind_das("bot");
  auto whisper = kind_das("whisper");
  dienst->leser_setzen(teil);
  dienst->steuerung_setzen(teil);
  dienst->sprachdienste_setzen(teil, teil);
  ASSERT_TRUE(fs::exists(dienst->pfade().pid_datei()));
  // The bot does not react to the shutdown request: after 20 checks it is
  // ended like the rest.
  auto f = std::async(std::launch::async, [&] { dienst->aufraeumen(); });
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(uhr->wartet());
    uhr->weiter();
  }
  f.get();
  EXPECT_EQ(teil->beendet, 1);
  EXPECT_EQ(teil->stopps, 3);  // the reader and both speech services
  EXPECT_FALSE(bot->lebt());
  EXPECT_FALSE(whisper->lebt());
  EXPECT_FALSE(fs::exists(dienst->pfade().pid_datei()));
  dienst->aufraeumen();
  EXPECT_EQ(teil->stopps, 3);
  EXPECT_EQ(teil->beendet, 1);
}

// A speech service that, while it is being stopped, has another thread
// register a child, as a restart the bot asked for does while it holds the
// service's own lock.
struct RegistriertBeimStopp : laufteile::Sprachdienst {
  void starten(const core::CancelEvent&) override {}
  void stoppen() noexcept override {
    auto k = std::make_shared<kind::Kind>("whisper", std::vector<std::string>{"/bin/true"}, kind::Optionen{});
    k->start();
    // Kept beyond this call: a registration that is held up finishes once
    // the clean-up has let go, and the test can still end.
    registrierung = std::async(std::launch::async, [this, k] { dienst->kind_registrieren(k); });
    durchgekommen = registrierung.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  }
  DiscordBotDienst* dienst = nullptr;
  std::future<void> registrierung;
  bool durchgekommen = false;
};

TEST_F(AufraeumenTest, ASpeechServiceIsStoppedWithoutTheCleanUpLockHeld) {
  auto whisper = std::make_shared<RegistriertBeimStopp>();
  whisper->dienst = dienst.get();
  dienst->sprachdienste_setzen(whisper, std::make_shared<Teil>());
  kind_das("bot");
  dienst->aufraeumen();
  whisper->registrierung.wait();
  EXPECT_TRUE(whisper->durchgekommen) << "the registration waited for the clean-up that waited for it";
  // What registered during the clean-up is the next run's, not this one's.
  ASSERT_EQ(dienst->kinder().size(), 1u);
  EXPECT_EQ(dienst->kinder()[0]->name(), "whisper");
}

TEST_F(AufraeumenTest, TwoStopsAtOnceBothReturnAndTheServiceIsOff) {
  kind_das("bot");
  dienst->phase_melden(Phase::bereit, "x");
  dienst->wache_starten();
  uhr->oeffnen();
  auto a = std::async(std::launch::async, [&] { dienst->stoppen(); });
  auto b = std::async(std::launch::async, [&] { dienst->stoppen(); });
  a.get();
  b.get();
  EXPECT_EQ(dienst->phase(), Phase::aus);
  EXPECT_TRUE(dienst->kinder().empty());
  const std::lock_guard l(mx);
  EXPECT_EQ(meldungen.back().phase, "aus");
  EXPECT_EQ(meldungen.back().schritt, "Der Bot ist aus.");
}

TEST_F(AufraeumenTest, AStopOfAServiceThatIsOffReportsNothing) {
  dienst->stoppen();
  EXPECT_EQ(dienst->phase(), Phase::aus);
  const std::lock_guard l(mx);
  EXPECT_TRUE(meldungen.empty());
}

TEST_F(AufraeumenTest, AStopFromTheStartThreadsOwnListenerDoesNotWaitForItself) {
  uhr->oeffnen();
  std::promise<void> durch;
  dienst->im_start_faden([&] {
    dienst->phase_melden(Phase::startet, "Der Bot startet.");
    dienst->stoppen();
    durch.set_value();
  });
  EXPECT_EQ(durch.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(dienst->phase(), Phase::aus);
}

}  // namespace
}  // namespace quorvel::discord_bot::dienst
