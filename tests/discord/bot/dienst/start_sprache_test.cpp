#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <signal.h>

#include <condition_variable>
#include <fstream>
#include <iterator>
#include <sstream>

#include "ci_pflicht.h"
#include "core/http_client.h"
#include "data_folders.h"
#include "discord/bot/dienst/dienst.h"
#include "discord/bot_kern/kind.h"

// A start with the program's own speech services: the real whisper-server of
// tools/build-engines.sh with the generated test model, the Piper stand-in
// speaking through espeak-ng, and the bot stand-in, which hears and speaks
// once through the engine facade before it names its port.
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

class StartSpracheTest : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    exe = fs::path(QUORVEL_DEPS_CACHE) / "whisper.cpp-1.9.1" / "bin" / "whisper-server";
    if (!fs::exists(exe)) QUORVEL_SKIP_OR_FAIL_IN_CI("no real whisper-server: run tools/build-engines.sh");
    fs::create_directories(work() / "paket");
    std::ofstream(work() / "stimme.onnx") << "gut";
  }
  void TearDown() override {
    if (dienst) {
      dienst->melder_setzen(nullptr);
      dienst->stoppen();
    }
    dienst.reset();
    DataFolderTest::TearDown();
  }
  void neu(const std::string& art, const fs::path& modell) {
    std::ofstream(work() / "paket" / "index.json") << json{{"art", art}, {"protokoll", protokoll.string()}}.dump();
    Optionen o;
    o.basis = work() / "bot";
    o.gpu_messen = [] { return ampel::Gpu{}; };
    o.ollama_url = "http://127.0.0.1:1";
    // The generated model decodes slowly with many threads on a busy machine.
    o.whisper_threads = 2;
    o.fabrik.bauteile = [this, modell](const std::string&, const ordered_json&) {
      Bauteile t;
      t.node = fs::path(QUORVEL_FAKE_DISCORD_BOT);
      t.einstieg = work() / "paket" / "index.json";
      t.paket_ordner = work() / "paket";
      t.piper = fs::path(QUORVEL_TEST_SOURCE_ROOT) / "tests/discord/bot/fake_piper/piper.py";
      t.stimme = work() / "stimme.onnx";
      t.whisper = exe;
      t.whisper_modell = modell;
      return t;
    };
    o.fabrik.ollama_da = [](const ordered_json&) { return true; };
    dienst = std::make_unique<DiscordBotDienst>(o);
    dienst->token_speichern(KEY);
    dienst->einstellungen_setzen({{"ki", {{"art", "ollama"}, {"ollama", "qwen3:4b"}}}});
  }
  Meldung starten_und_warten() {
    dienst->starten([this](const Meldung& m) {
      {
        const std::lock_guard l(mx);
        meldungen.push_back(m);
      }
      cv.notify_all();
    });
    std::unique_lock l(mx);
    EXPECT_TRUE(cv.wait_for(l, std::chrono::seconds(240), [&] {
      return !meldungen.empty() && meldungen.back().phase != "startet";
    }));
    return meldungen.empty() ? Meldung{} : meldungen.back();
  }
  std::vector<json> gesehen() {
    std::vector<json> out;
    std::istringstream in(lies(protokoll));
    for (std::string z; std::getline(in, z);) out.push_back(json::parse(z));
    return out;
  }

  fs::path exe;
  fs::path protokoll = quorvel::testing::fresh_directory("bot") / "gesehen.jsonl";
  std::unique_ptr<DiscordBotDienst> dienst;
  std::mutex mx;
  std::condition_variable cv;
  std::vector<Meldung> meldungen;
};

TEST_F(StartSpracheTest, DerBotHoertUndSprichtUeberDieEigenenDienste) {
  neu("spricht", fs::path(QUORVEL_TEST_MODELS) / "ggml-tiny-words.bin");
  const Meldung m = starten_und_warten();
  ASSERT_EQ(m.phase, "bereit") << m.fehler.value_or("") << " " << m.code.value_or("");

  std::map<std::string, int> pids;
  for (const auto& k : dienst->kinder()) pids[k->name()] = k->pid();
  ASSERT_EQ(pids.size(), 3u);
  for (const char* name : {"whisper", "piper", "bot"}) EXPECT_GT(pids[name], 0) << name;
  // The PID file knows all three, so a crash leaves nothing unknown behind.
  const std::string pid_datei = lies(dienst->pfade().pid_datei());
  for (const auto& [name, pid] : pids) EXPECT_NE(pid_datei.find(std::to_string(pid)), std::string::npos) << name;

  const auto seen = gesehen();
  ASSERT_GE(seen.size(), 2u);
  const json& env = seen[0]["env"];
  EXPECT_EQ(seen[1]["stt"], 200) << seen[1].dump();
  EXPECT_EQ(seen[1]["tts"], 200) << seen[1].dump();
  EXPECT_TRUE(seen[1]["tts_riff"].get<bool>());
  EXPECT_EQ(json::parse(seen[1]["stt_body"].get<std::string>())["lang"], "de");

  // The facade reports both engines loaded, behind the run's token only.
  const std::string url = env["MORVANE_ENGINE_URL"];
  http::Anfrage a;
  a.url = url + "/health";
  a.kopf = {{"Authorization", "Bearer " + env["QUORVEL_ENGINE_TOKEN"].get<std::string>()}};
  const auto health = json::parse(http::senden(a).body);
  EXPECT_EQ(health["stt"], (json{{"model", "ggml-tiny-words.bin"}, {"device", "auto"}, {"loaded", true}}));
  EXPECT_EQ(health["tts"]["piper"], true);
  a.kopf = {{"Authorization", "Bearer falsch-falsch-falsch-falsch"}};
  EXPECT_EQ(http::senden(a).status, 401);

  dienst->stoppen();
  EXPECT_EQ(dienst->phase(), Phase::aus);
  for (const auto& [name, pid] : pids) {
    EXPECT_TRUE(kind::warten_bis([pid] { return ::kill(pid, 0) != 0; }, 30.0)) << name << " outlived the stop";
  }
  EXPECT_FALSE(fs::exists(dienst->pfade().pid_datei()));
}

TEST_F(StartSpracheTest, EinModellDasDerServerNichtLaedtBeendetDenStartMitSeinemSatz) {
  const fs::path kaputt = work() / "ggml-kaputt.bin";
  std::ofstream(kaputt, std::ios::binary) << "lmgg" << std::string(64, '\x01');
  neu("gut", kaputt);
  const Meldung m = starten_und_warten();
  EXPECT_EQ(m.phase, "fehler");
  EXPECT_EQ(m.code, "start");
  EXPECT_EQ(m.fehler, "Die Spracherkennung ist beim Start abgebrochen.");
  EXPECT_TRUE(dienst->kinder().empty()) << "the clean-up ran before the report";
}

}  // namespace
}  // namespace quorvel::discord_bot::dienst
