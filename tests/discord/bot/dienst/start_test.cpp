#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "core/cancel_event.h"
#include "data_folders.h"
#include "discord/bot/dienst/dienst.h"
#include "discord/bot/fassade.h"
#include "discord/bot/laufteile.h"
#include "discord/bot/weiche.h"
#include "discord/bot_kern/fehler.h"
#include "discord/bot_kern/kind.h"
#include "takt_uhr.h"
#include "llama_ersatz.h"

namespace quorvel::discord_bot::dienst {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

const std::string KEY = std::string(26, 'M') + ".Gx1a2b." + std::string(38, 'k');

std::string lies(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct FakeSprache : laufteile::Sprachdienst {
  void starten(const core::CancelEvent& abbruch) override {
    ++starts;
    if (abbruch.is_set()) throw fehler::DiscordBotFehler("abgebrochen", "Der Start wurde abgebrochen.");
  }
  void stoppen() noexcept override { ++stopps; }
  std::atomic<int> starts{0}, stopps{0};
};

struct FakeBackend : fassade::SprachBackend {
  fassade::SttErgebnis stt(const std::string&, const std::string&) override { return {}; }
  std::string tts(const std::string&) override { return {}; }
  json status() override { return json::object(); }
  void laden(const std::string&, const std::string&, const std::string&) override {}
  void entladen(const std::string&) override {}
};

class StartTest : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    fs::create_directories(work() / "paket");
    neu();
  }
  void TearDown() override {
    if (takt) takt->oeffnen();
    if (dienst) {
      dienst->melder_setzen(nullptr);
      dienst->stoppen();
    }
    dienst.reset();
    DataFolderTest::TearDown();
  }
  void neu(std::shared_ptr<platform::Clock> uhr = nullptr) {
    if (dienst) dienst->melder_setzen(nullptr);
    dienst.reset();
    Optionen o;
    o.basis = work() / "bot";
    o.uhr = std::move(uhr);
    o.gpu_messen = [] { return ampel::Gpu{}; };
    o.ollama_url = "http://127.0.0.1:1";
    o.fabrik.bauteile = [this](const std::string&, const ordered_json&) { return teile; };
    o.fabrik.ollama_da = [this](const ordered_json&) { return ollama_laeuft; };
    o.fabrik.sprache = [this](const Bauteile&, const SprachStart&) -> std::optional<Sprachteile> {
      return Sprachteile{whisper, piper, std::make_shared<FakeBackend>()};
    };
    dienst = std::make_unique<DiscordBotDienst>(o);
    dienst->token_speichern(KEY);
  }
  // The bot stand-in behaving as `art`; with `ollama` the AI is a model in
  // a running Ollama, else the light tier on the llama stand-in.
  void bot(const std::string& art, bool ollama = true) {
    const fs::path plan = work() / "paket" / "index.json";
    std::ofstream(plan) << json{{"art", art}, {"protokoll", protokoll.string()}}.dump();
    teile = {};
    teile.node = fs::path(QUORVEL_FAKE_DISCORD_BOT);
    teile.einstieg = plan;
    teile.paket_ordner = work() / "paket";
    teile.piper = work() / "piper";
    teile.stimme = work() / "stimme.onnx";
    teile.whisper = work() / "whisper-server";
    teile.whisper_modell = work() / "ggml.bin";
    if (ollama) {
      dienst->einstellungen_setzen({{"ki", {{"art", "ollama"}, {"ollama", "qwen3:4b"}}}});
    } else {
      const fs::path exe = work() / "llama" / "llama-server";
      fs::create_directories(exe.parent_path());
      std::ofstream(exe) << quorvel::testing::LLAMA_ERSATZ;
      fs::permissions(exe, fs::perms::owner_all);
      teile.llama = exe;
      teile.llm_datei = work() / "m.gguf";
    }
  }
  void starten() {
    dienst->starten([this](const Meldung& m) {
      {
        const std::lock_guard l(mx);
        meldungen.push_back(m);
        if (m.phase != "startet") {
          kinder_beim_ende = dienst->kinder().size();
          pid_datei_beim_ende = fs::exists(dienst->pfade().pid_datei());
        }
      }
      cv.notify_all();
    });
  }
  // The start's last report: "bereit", "fehler" or "aus".
  Meldung ende() {
    std::unique_lock l(mx);
    EXPECT_TRUE(cv.wait_for(l, std::chrono::seconds(120), [&] {
      return !meldungen.empty() && meldungen.back().phase != "startet";
    }));
    return meldungen.empty() ? Meldung{} : meldungen.back();
  }
  std::vector<std::string> schritte() {
    const std::lock_guard l(mx);
    std::vector<std::string> out;
    for (const auto& m : meldungen) out.push_back(m.phase + ": " + m.schritt);
    return out;
  }
  std::vector<json> gesehen() {
    std::vector<json> out;
    std::istringstream in(lies(protokoll));
    for (std::string z; std::getline(in, z);) out.push_back(json::parse(z));
    return out;
  }
  std::string alle_logs() {
    std::string alles;
    for (const auto& e : fs::directory_iterator(dienst->pfade().logs())) alles += lies(e.path());
    return alles;
  }

  fs::path protokoll = quorvel::testing::fresh_directory("bot") / "gesehen.jsonl";
  Bauteile teile;
  bool ollama_laeuft = true;
  std::shared_ptr<FakeSprache> whisper = std::make_shared<FakeSprache>();
  std::shared_ptr<FakeSprache> piper = std::make_shared<FakeSprache>();
  std::shared_ptr<quorvel::testing::TaktUhr> takt;
  std::unique_ptr<DiscordBotDienst> dienst;
  std::mutex mx;
  std::condition_variable cv;
  std::vector<Meldung> meldungen;
  std::size_t kinder_beim_ende = 99;
  bool pid_datei_beim_ende = true;
};

TEST(BereitZeile, OnlyATokenWithAPortCounts) {
  const std::pair<std::string, std::optional<int>> faelle[] = {
      {"QUORVEL_BOT_BEREIT 4711", 4711},   {"[morvane] QUORVEL_BOT_BEREIT\t 80 fertig", 80},
      {"QUORVEL_BOT_BEREIT abc", std::nullopt}, {"QUORVEL_BOT_BEREIT", std::nullopt},
      {"QUORVEL_BOT_BEREIT 0", std::nullopt},   {"QUORVEL_BOT_BEREIT 65536", std::nullopt},
      {"QUORVEL_BOT_BEREIT 65535", 65535},  {"QUORVEL_BOT_BEREIT 99999999999999999999", std::nullopt},
      {"quorvel_bot_bereit 5", std::nullopt}};
  for (const auto& [zeile, port] : faelle) EXPECT_EQ(DiscordBotDienst::bereit_port(zeile), port) << zeile;
}

TEST_F(StartTest, WithOllamaTheBotComesUpInOrderAndGetsItsSettings) {
  bot("gut");
  dienst->einstellungen_setzen({{"modus", "vollgas"}, {"volume", 0.5}});
  starten();
  const Meldung m = ende();
  ASSERT_EQ(m.phase, "bereit") << m.fehler.value_or("");
  EXPECT_EQ(schritte(), (std::vector<std::string>{"startet: Alles wird vorbereitet.",
                                                  "startet: Die Spracherkennung wird gestartet.",
                                                  "startet: Die Sprachausgabe wird gestartet.",
                                                  "startet: Der Bot meldet sich bei Discord an.",
                                                  "startet: Der Bot meldet sich bei Discord an.",
                                                  "bereit: Der Bot ist bereit."}));
  EXPECT_TRUE(dienst->laeuft());
  EXPECT_FALSE(dienst->weiche());
  const auto seen = gesehen();
  ASSERT_FALSE(seen.empty());
  const json& env = seen[0]["env"];
  EXPECT_EQ(env["DISCORD_TOKEN"], KEY);
  EXPECT_EQ(env["LLM_KIND"], "ollama");
  EXPECT_EQ(env["LLM_URL"], "http://127.0.0.1:1");
  EXPECT_EQ(env["LLM_MODEL"], "qwen3:4b");
  EXPECT_EQ(env["LLM_API_KEY"], "");
  EXPECT_EQ(env["LLM_KEEP_ALIVE"], "-1");
  EXPECT_EQ(env["MORVANE_CONTROL_PORT"], "0");
  EXPECT_TRUE(env["MORVANE_ENGINE_URL"].get<std::string>().starts_with("http://127.0.0.1:"));
  bool config = false;
  for (const auto& z : seen) {
    if (z.contains("pfad")) {
      EXPECT_TRUE(z["auth"].get<bool>()) << z.dump();
    }
    if (z.value("pfad", "") == "/config") {
      config = true;
      EXPECT_EQ(json::parse(z["body"].get<std::string>())["volume"], 0.5);
    }
  }
  EXPECT_TRUE(config);
  EXPECT_EQ(whisper->starts, 1);
  EXPECT_EQ(piper->starts, 1);

  dienst->stoppen();
  EXPECT_EQ(dienst->phase(), Phase::aus);
  EXPECT_EQ(schritte().back(), "aus: Der Bot ist aus.");
  EXPECT_EQ(gesehen().back().value("pfad", ""), "/shutdown");
  EXPECT_TRUE(dienst->kinder().empty());
  EXPECT_EQ(alle_logs().find(KEY), std::string::npos);
}

TEST_F(StartTest, WithTheOwnModelTheSwitchStandsBetweenBotAndServer) {
  bot("gut", false);
  dienst->einstellungen_setzen({{"modus", "spiel"}});
  starten();
  const Meldung m = ende();
  ASSERT_EQ(m.phase, "bereit") << m.fehler.value_or("");
  const auto s = schritte();
  EXPECT_EQ(s[1], "startet: Die KI wird geladen. Beim ersten Mal dauert das etwas.");
  EXPECT_EQ(s[4], "startet: Die KI wird fertig geladen.");
  ASSERT_TRUE(dienst->weiche());
  const json env = gesehen()[0]["env"];
  EXPECT_EQ(env["LLM_KIND"], "openai");
  EXPECT_EQ(env["LLM_URL"], dienst->weiche()->url());
  EXPECT_EQ(env["LLM_API_KEY"].get<std::string>().size(), 48u);
  EXPECT_FALSE(env.contains("LLM_KEEP_ALIVE"));
  for (const auto& k : dienst->kinder()) {
    const std::string cmdline = lies("/proc/" + std::to_string(k->pid()) + "/cmdline");
    for (const std::string& geheim : {KEY, env["LLM_API_KEY"].get<std::string>(), env["QUORVEL_CONTROL_TOKEN"].get<std::string>()}) {
      EXPECT_EQ(cmdline.find(geheim), std::string::npos) << k->name();
    }
  }
  const std::string logs = alle_logs();
  for (const std::string& geheim : {KEY, env["LLM_API_KEY"].get<std::string>(), env["QUORVEL_ENGINE_TOKEN"].get<std::string>(),
                                   env["QUORVEL_CONTROL_TOKEN"].get<std::string>()}) {
    EXPECT_EQ(logs.find(geheim), std::string::npos);
  }
  EXPECT_NE(lies(dienst->pfade().logs() / "dienst.log").find("KI-Modus: Spiel"), std::string::npos);
}

TEST_F(StartTest, AFailedStartCleansUpBeforeItReports) {
  struct Fall {
    std::string art;
    std::string code;
    std::string text;
  };
  const Fall faelle[] = {
      {"weg_vor_bereit", "port",
       "Ein Netzanschluss war schon von einem anderen Programm belegt. Starte den Bot noch einmal."},
      {"stirbt", "start",
       "Der Bot ist beim Start abgebrochen. Versuche es noch einmal; hilft das nicht, prüfe den Bot-Schlüssel und die "
       "Internetverbindung."},
      {"bereit_und_weg", "start", "Der Bot ist gestartet, antwortet aber nicht."},
      {"anmeldung", "discord_anmeldung",
       "Discord hat die Anmeldung abgelehnt. Prüfe den Bot-Schlüssel in Schritt 3 und die Internetverbindung."},
  };
  for (const auto& f : faelle) {
    {
      const std::lock_guard l(mx);
      meldungen.clear();
    }
    bot(f.art);
    starten();
    const Meldung m = ende();
    EXPECT_EQ(m.phase, "fehler") << f.art;
    EXPECT_EQ(m.schritt, "Der Start hat nicht geklappt.");
    EXPECT_EQ(m.code, f.code) << f.art;
    EXPECT_EQ(m.fehler, f.text) << f.art;
    EXPECT_EQ(kinder_beim_ende, 0u) << f.art;
    EXPECT_FALSE(pid_datei_beim_ende) << f.art;
    EXPECT_NE(lies(dienst->pfade().logs() / "dienst.log").find("Start fehlgeschlagen (" + f.code + "): " + f.text),
              std::string::npos);
  }
}

TEST_F(StartTest, AListenerRegisteredBeforeTheStartGetsTheBotsEvents) {
  std::mutex em;
  std::condition_variable ecv;
  std::vector<ordered_json> events;
  dienst->ereignisse([&](const ordered_json& e) {
    {
      const std::lock_guard l(em);
      events.push_back(e);
    }
    ecv.notify_all();
  });
  bot("gut");
  starten();
  ASSERT_EQ(ende().phase, "bereit");
  std::unique_lock l(em);
  ASSERT_TRUE(ecv.wait_for(l, std::chrono::seconds(60), [&] { return events.size() >= 2; }));
  EXPECT_EQ(events[0]["art"], "transcript");
  EXPECT_EQ(events[0]["userName"], "Ana");
  EXPECT_EQ(events[1]["art"], "answer");
  EXPECT_EQ(events[1]["text"], "Mein Schluessel ist [Schlüssel entfernt]");
  l.unlock();
  // The listener's state ends with this test: the reader must end first.
  dienst->schliessen();
}

TEST_F(StartTest, ARefusedSettingsPushStillEndsReady) {
  bot("config_nein");
  starten();
  EXPECT_EQ(ende().phase, "bereit");
  EXPECT_NE(lies(dienst->pfade().logs() / "dienst.log").find("Einstellungen nicht übernommen: Das nehme ich nicht."),
            std::string::npos);
}

TEST_F(StartTest, AnErrorWhileLoadingKeepsTheLoginWaitGoing) {
  bot("laedt_fehler");
  starten();
  EXPECT_EQ(ende().phase, "bereit");
}

TEST_F(StartTest, ASecondRequestWhileStartingOrRunningStartsNothing) {
  bot("gut");
  starten();
  std::atomic<int> zweite{0};
  dienst->starten([&](const Meldung&) { ++zweite; });
  ASSERT_EQ(ende().phase, "bereit");
  EXPECT_EQ(zweite, 0);
  std::vector<Meldung> dritte;
  // The start thread ends just after its last report; until then a request
  // is still one during the start and does nothing.
  ASSERT_TRUE(kind::warten_bis(
      [&] {
        dienst->starten([&](const Meldung& m) { dritte.push_back(m); });
        return !dritte.empty();
      },
      30.0, 0.01));
  ASSERT_EQ(dritte.size(), 1u);
  EXPECT_EQ(dritte[0].phase, "bereit");
  EXPECT_EQ(dritte[0].schritt, "Der Bot läuft schon.");
  EXPECT_EQ(dritte[0].code, std::nullopt);
  EXPECT_EQ(dienst->kinder().size(), 1u);
}

TEST_F(StartTest, MissingPartsAreNamedBeforeAnythingStarts) {
  struct Fall {
    const char* wozu;
    std::function<void()> vorbereiten;
    std::string code;
    std::string text_anfang;
  };
  const Fall faelle[] = {
      {"no node", [&] { teile.node.reset(); }, "laufzeit_fehlt", "Es fehlen noch Bausteine."},
      {"an own file that is gone, the voice gone too",
       [&] {
         dienst->einstellungen_setzen({{"ki", {{"art", "datei"}, {"pfad", (work() / "weg.gguf").string()}}}});
         teile.stimme.reset();
       },
       "modell_datei", "Die gewählte Modelldatei ist nicht mehr da."},
      {"no whisper", [&] { teile.whisper.reset(); }, "laufzeit_fehlt", "Die Spracherkennung von Quorvel"},
      {"Ollama not running", [&] { ollama_laeuft = false; }, "ollama", "Ollama läuft nicht"},
  };
  for (const auto& f : faelle) {
    {
      const std::lock_guard l(mx);
      meldungen.clear();
    }
    bot("gut");
    ollama_laeuft = true;
    f.vorbereiten();
    starten();
    const Meldung m = ende();
    EXPECT_EQ(m.code, f.code) << f.wozu;
    EXPECT_TRUE(m.fehler.value_or("").starts_with(f.text_anfang)) << f.wozu << ": " << m.fehler.value_or("");
    EXPECT_EQ(whisper->starts, 0) << f.wozu;
    EXPECT_FALSE(fs::exists(protokoll)) << f.wozu;
  }
}

TEST_F(StartTest, NoReadyLineIn90SecondsIsAFailedStart) {
  takt = std::make_shared<quorvel::testing::TaktUhr>();
  neu(takt);
  bot("schweigt");
  starten();
  // Rounds of 0.2 s until the clock is past the limit.
  while (true) {
    {
      const std::lock_guard l(mx);
      if (!meldungen.empty() && meldungen.back().phase != "startet") break;
    }
    if (takt->wartet(std::chrono::milliseconds(50))) takt->weiter();
  }
  const Meldung m = ende();
  EXPECT_EQ(m.fehler, "Der Bot hat sich nicht rechtzeitig bei Discord angemeldet.");
  EXPECT_GT(takt->sekunden(), BOT_STARTFRIST);
  EXPECT_LE(takt->sekunden(), BOT_STARTFRIST + 0.2 + 1e-6);
}

TEST_F(StartTest, ALoginThatNeverComesEndsAfter45Seconds) {
  takt = std::make_shared<quorvel::testing::TaktUhr>();
  neu(takt);
  bot("online_eins");
  starten();
  // Time moves only once the login wait asks the stand-in: before that the
  // clock would run the 90 s ready limit out on a machine slow to start it.
  while (true) {
    {
      const std::lock_guard l(mx);
      if (!meldungen.empty() && meldungen.back().phase != "startet") break;
    }
    if (lies(protokoll).find("\"/status\"") == std::string::npos) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    if (takt->wartet(std::chrono::milliseconds(50))) takt->weiter();
  }
  const Meldung m = ende();
  EXPECT_EQ(m.code, "start");
  EXPECT_EQ(m.fehler, "Der Bot hat sich nicht rechtzeitig bei Discord angemeldet. Prüfe die Internetverbindung.");
}

TEST_F(StartTest, ACancelEndsOffWithoutAFailureLine) {
  takt = std::make_shared<quorvel::testing::TaktUhr>();
  neu(takt);
  bot("schweigt");
  starten();
  ASSERT_TRUE(takt->wartet());
  // The ready wait wakes on the stop itself: no round of the clock passes.
  dienst->stoppen();
  EXPECT_EQ(ende().phase, "aus");
  EXPECT_EQ(dienst->phase(), Phase::aus);
  EXPECT_EQ(lies(dienst->pfade().logs() / "dienst.log").find("Start fehlgeschlagen"), std::string::npos)
      << lies(dienst->pfade().logs() / "dienst.log");
  EXPECT_TRUE(dienst->kinder().empty());
}

}  // namespace
}  // namespace quorvel::discord_bot::dienst
