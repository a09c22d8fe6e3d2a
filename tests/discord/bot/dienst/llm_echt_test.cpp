// The service's start of the real llama-server of tools/build-engines.sh
// with the generated tiny model: the key reaches the server through the
// environment alone, and the server enforces it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/http_client.h"
#include "data_folders.h"
#include "discord/bot/dienst/dienst.h"
#include "discord/bot_kern/kind.h"
#include "discord/bot_kern/logdatei.h"
#include "port_vorrat.h"

namespace quorvel::discord_bot::dienst {
namespace {

namespace fs = std::filesystem;

class LlmEcht : public quorvel::testing::DataFolderTest {};

long status_von(int port, const std::string& pfad, const std::string& key) {
  http::Anfrage a;
  a.url = "http://127.0.0.1:" + std::to_string(port) + pfad;
  if (!key.empty()) a.kopf = {{"Authorization", "Bearer " + key}};
  a.frist_s = 10.0;
  return http::senden(a).status;
}

TEST_F(LlmEcht, TheBuiltServerTakesItsKeyFromTheEnvironment) {
  const fs::path exe = fs::path(QUORVEL_DEPS_CACHE) / "llama.cpp-0.9.0" / "bin" / "llama-server";
  const fs::path modell = fs::path(QUORVEL_TEST_MODELS) / "nb-tiny-random.gguf";
  if (!fs::exists(exe) || !fs::exists(modell)) GTEST_SKIP() << "llama-server or the test model is not built";
  const std::string key(48, 'e');
  Optionen o;
  o.basis = work() / "bot";
  DiscordBotDienst dienst(o);
  dienst.llm_key_setzen(key);
  auto log = std::make_shared<logdatei::Logdatei>(work() / "llama.log",
                                                  std::make_shared<logdatei::Schwaerzer>(std::vector{key}));
  const int port = quorvel::testing::gehaltener_port();
  const auto k = dienst.llm_starten(exe, modell, port, 0, log);
  const bool bereit = kind::warten_bis([&] { return !k->lebt() || dienst.llm_bereit(port); }, 120, 0.1);
  ASSERT_TRUE(bereit && k->lebt()) << "llama-server did not come up";
  std::ifstream cmd("/proc/" + std::to_string(k->pid()) + "/cmdline", std::ios::binary);
  const std::string cmdline{std::istreambuf_iterator<char>(cmd), {}};
  EXPECT_EQ(cmdline.find(key), std::string::npos);
  EXPECT_EQ(cmdline.find("--api-key"), std::string::npos);
  EXPECT_EQ(status_von(port, "/v1/models", ""), 401);
  EXPECT_EQ(status_von(port, "/v1/models", key), 200);
  k->stoppen(2.0);
}

}  // namespace
}  // namespace quorvel::discord_bot::dienst
