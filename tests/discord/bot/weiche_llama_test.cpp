// The AI switch in front of the real llama-server with a tiny random model:
// the server started through a child of the run's job with the start
// sequence's flags, woken by the first question, its stream passed through.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/http_client.h"
#include "discord/bot/dienst/dienst.h"
#include "discord/bot/weiche.h"
#include "discord/bot_kern/job_objekt.h"
#include "discord/bot_kern/kind.h"
#include "discord/bot_kern/logdatei.h"
#include "data_folders.h"
#include "platform/windows_env.h"
#include "port_vorrat.h"

namespace quorvel::discord_bot::weiche {
namespace {

namespace fs = std::filesystem;

class WeicheMitLlama : public testing::DataFolderTest {};

TEST_F(WeicheMitLlama, ErsteFrageWecktDenServerUndStromKommtDurch) {
  const fs::path exe = fs::path(QUORVEL_DEPS_CACHE) / "llama.cpp-0.9.0" / "bin" / "llama-server";
  const fs::path modell = fs::path(QUORVEL_TEST_MODELS) / "nb-tiny-random.gguf";
  if (!fs::exists(exe) || !fs::exists(modell)) GTEST_SKIP() << "llama-server or the test model is not built";
  const std::string schluessel(48, 'c');
  auto job = std::make_shared<job_objekt::JobObjekt>();
  auto log = std::make_shared<logdatei::Logdatei>(work() / "logs" / "llama.log",
                                                  std::make_shared<logdatei::Schwaerzer>(std::vector{schluessel}));
  std::shared_ptr<kind::Kind> llama;
  auto bereit = [&](int port) {
    http::Anfrage a;
    a.url = "http://127.0.0.1:" + std::to_string(port) + "/health";
    a.kopf = {{"Authorization", "Bearer " + schluessel}};
    a.frist_s = 2.0;
    try {
      return http::senden(a).status == 200;
    } catch (const std::exception&) {
      return false;
    }
  };
  auto hoch = [&] {
    const int port = quorvel::testing::gehaltener_port();
    kind::Optionen o;
    o.log = log;
    o.job = job;
    o.cwd = exe.parent_path();
    // As the service starts it: a key on the command line could be read by
    // any process of the machine.
    o.env = platform::current_environment();
    (*o.env)[std::string(dienst::LLAMA_KEY_ENV)] = schluessel;
    llama = std::make_shared<kind::Kind>(
        "llama",
        std::vector<std::string>{exe.string(), "-m", modell.string(), "--host", "127.0.0.1", "--port",
                                 std::to_string(port), "-c", "256", "-ngl", "0", "-np", "1", "--no-webui", "--reasoning",
                                 "off", "-a", "Qwen3-4B-Instruct-2507", "--threads", "2"},
        o);
    llama->start();
    if (!kind::warten_bis([&] { return !llama->lebt() || bereit(port); }, 120, 0.1) || !llama->lebt()) {
      throw std::runtime_error("llama-server nicht bereit");
    }
    return Ziel{port, schluessel};
  };
  Optionen opt;
  opt.spiel = true;
  KiWeiche w(std::string(48, 't'), hoch, [&] { llama->stoppen(); }, [&] { return llama && llama->lebt(); }, opt);
  w.starten();

  http::Anfrage frage;
  frage.methode = "POST";
  frage.url = w.url() + "/v1/chat/completions";
  frage.kopf = {{"Authorization", "Bearer " + w.token()}, {"Content-Type", "application/json"}};
  frage.body = R"({"messages": [{"role": "user", "content": "Hallo"}], "stream": true, "max_tokens": 4})";
  frage.frist_s = 120;
  std::string strom;
  frage.stueckweise = [&](std::string_view s) { strom += s; };
  auto antwort = http::senden(frage);
  EXPECT_EQ(antwort.status, 200);
  EXPECT_NE(strom.find("data: "), std::string::npos);
  EXPECT_TRUE(w.geladen());
  EXPECT_EQ(w.aktiv(), 0);
  w.stoppen();
  llama->stoppen();
  job->schliessen();
  // The key never reached the log.
  std::ifstream ein(work() / "logs" / "llama.log");
  std::string text((std::istreambuf_iterator<char>(ein)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find(schluessel), std::string::npos);
  EXPECT_NE(text.find("[llama] Start: llama-server"), std::string::npos);
}

}  // namespace
}  // namespace quorvel::discord_bot::weiche
