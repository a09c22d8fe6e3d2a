#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "data_folders.h"
#include "discord/bot/dienst/dienst.h"
#include "discord/bot_kern/fehler.h"
#include "discord/bot_kern/kind.h"
#include "discord/bot_kern/logdatei.h"
#include "platform/clock.h"
#include "platform/cpu_info.h"
#include "port_vorrat.h"
#include "llama_ersatz.h"

namespace quorvel::discord_bot::dienst {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

const std::string KEY = "0123456789abcdef0123456789abcdef0123456789abcdef";

std::string lies(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}


class LlmStartTest : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    fs::create_directories(work());
    neu();
  }
  void TearDown() override {
    for (const auto& k : dienst->kinder()) k->stoppen(0.5);
    dienst.reset();
    DataFolderTest::TearDown();
  }
  void neu(std::function<ampel::Gpu()> messen = nullptr) {
    Optionen o;
    o.basis = work() / "bot";
    o.uhr = uhr;
    o.gpu_messen = std::move(messen);
    dienst = std::make_unique<DiscordBotDienst>(o);
  }
  std::shared_ptr<platform::VirtualClock> uhr = std::make_shared<platform::VirtualClock>();
  std::unique_ptr<DiscordBotDienst> dienst;
};

TEST(LlmRegeln, LayersFollowTheVariantAndTheCardsMemory) {
  const std::tuple<const char*, double, int> faelle[] = {
      {"cpu", 24.0, 0},   {"cpu", -1.0, 0},    {"vulkan", -1.0, 99}, {"vulkan", 4.5, 99}, {"vulkan", 4.49, 20},
      {"vulkan", 2.8, 20}, {"vulkan", 2.79, 0}, {"vulkan", 0.0, 0}};
  for (const auto& [variante, gb, ngl] : faelle) EXPECT_EQ(ngl_fuer(variante, gb), ngl) << variante << " " << gb;
}

TEST(LlmRegeln, ThreadsAreHalfTheProcessorsButAtLeastTwo) {
  const std::pair<std::optional<unsigned>, int> faelle[] = {{16u, 8}, {3u, 2}, {1u, 2}, {std::nullopt, 2}, {0u, 2}};
  for (const auto& [n, threads] : faelle) EXPECT_EQ(llm_threads(n), threads);
}

TEST(LlmRegeln, TheDisplayName) {
  const std::string hundert(100, 'x');
  struct Fall {
    ordered_json ki;
    std::optional<fs::path> modell;
    std::string name;
  };
  const Fall faelle[] = {
      {{{"art", "datei"}}, fs::path("/m/mein.modell.gguf"), "mein.modell"},
      {{{"art", "datei"}, {"anzeige", ""}}, std::nullopt, "Eigenes Modell"},
      {{{"art", "datei"}, {"anzeige", hundert}}, std::nullopt, std::string(80, 'x')},
      {{{"art", "datei"}, {"anzeige", std::string(79, 'x') + "äö"}}, std::nullopt, std::string(79, 'x') + "ä"},
      {{{"art", "stufe"}, {"stufe", "mittel"}}, std::nullopt, "Qwen3-8B"},
      {{{"art", "stufe"}, {"stufe", "riesig"}}, std::nullopt, "Qwen3-4B-Instruct-2507"},
      {{{"art", "stufe"}}, std::nullopt, "Qwen3-4B-Instruct-2507"},
      {{{"art", "ollama"}, {"ollama", "llama3.1:8b-" + hundert}}, std::nullopt, "llama3.1:8b-" + hundert},
  };
  for (const auto& f : faelle) EXPECT_EQ(ki_anzeige(f.ki, f.modell), f.name) << f.ki.dump();
}

TEST_F(LlmStartTest, TheGraphicsProbeIsKeptFor120Seconds) {
  int messungen = 0;
  neu([&] {
    ++messungen;
    ampel::Gpu g;
    g.vulkan = true;
    g.engine = "cuda";
    g.vram_gb = 3.0;
    g.vendor = "nvidia";
    return g;
  });
  EXPECT_EQ(dienst->variante(), "vulkan");
  uhr->advance(std::chrono::seconds(119));
  EXPECT_EQ(dienst->ngl("vulkan"), 20);
  EXPECT_EQ(messungen, 1);
  uhr->advance(std::chrono::seconds(1));
  dienst->gpu();
  EXPECT_EQ(messungen, 2);
  EXPECT_EQ(dienst->ngl("cpu"), 0);
}

TEST_F(LlmStartTest, AFailedDetectionMeansTheProcessor) {
  neu([]() -> ampel::Gpu { throw std::runtime_error("kaputt"); });
  EXPECT_EQ(dienst->variante(), "cpu");
  EXPECT_EQ(dienst->gpu().vram_gb, -1.0);
}

TEST_F(LlmStartTest, TheCommandLineForEachChoiceAndLayerCount) {
  const std::vector<std::string> ngl_null = {"-ngl", "0"};
  const std::vector<std::string> fit = {"--fit", "on", "--fit-target", "2560"};
  struct Fall {
    std::optional<ordered_json> plan;
    int ngl;
    std::vector<std::string> schicht;
    std::string name;
  };
  const ordered_json mittel = {{"ki", {{"art", "stufe"}, {"stufe", "mittel"}}}, {"anzeige", "Qwen3-8B"}};
  const ordered_json stark = {{"ki", {{"art", "stufe"}, {"stufe", "stark"}}}, {"anzeige", "S"}};
  const ordered_json datei = {{"ki", {{"art", "datei"}, {"pfad", "/m.gguf"}}}, {"anzeige", "m"}};
  const Fall faelle[] = {
      {std::nullopt, 0, ngl_null, "Qwen3-4B-Instruct-2507"},
      {std::nullopt, 20, {"-ngl", "20"}, "Qwen3-4B-Instruct-2507"},
      {ordered_json{{"ki", {{"art", "stufe"}}}, {"anzeige", ""}}, 99, {"-ngl", "99"}, "Qwen3-4B-Instruct-2507"},
      {mittel, 99, fit, "Qwen3-8B"},
      {mittel, 20, fit, "Qwen3-8B"},
      {mittel, 0, ngl_null, "Qwen3-8B"},
      {stark, 99, fit, "S"},
      {datei, 20, fit, "m"},
      {datei, 0, ngl_null, "m"},
  };
  const int logisch = platform::logical_cores();
  const std::string threads = std::to_string(llm_threads(logisch > 0 ? std::optional<unsigned>(logisch) : std::nullopt));
  dienst->llm_key_setzen(KEY);
  for (const auto& f : faelle) {
    if (f.plan) dienst->llm_plan_setzen(*f.plan);
    std::vector<std::string> erwartet = {"/llama/llama-server", "-m", "/m/x.gguf", "--host", "127.0.0.1",
                                         "--port", "4711", "-c", "4096"};
    erwartet.insert(erwartet.end(), f.schicht.begin(), f.schicht.end());
    erwartet.insert(erwartet.end(), {"-np", "1", "--no-webui", "--reasoning", "off", "-a", f.name, "--threads", threads});
    EXPECT_EQ(dienst->llm_argumente("/llama/llama-server", "/m/x.gguf", 4711, f.ngl), erwartet)
        << (f.plan ? f.plan->dump() : "no plan") << " ngl " << f.ngl;
  }
}

TEST_F(LlmStartTest, AProgramThatCannotStartIsStartAndNotRegistered) {
  try {
    dienst->llm_starten(work() / "fehlt" / "llama-server", work() / "m.gguf", 4712, 0, nullptr);
    ADD_FAILURE();
  } catch (const fehler::DiscordBotFehler& e) {
    EXPECT_EQ(e.code(), "start");
    EXPECT_EQ(e.text(), "Die KI konnte nicht starten.");
  }
  EXPECT_EQ(dienst->llm_port(), 4712);
  EXPECT_TRUE(dienst->kinder().empty());
}

TEST_F(LlmStartTest, TheKeyTravelsInTheEnvironmentAndOnlyToOurOwnListener) {
  const fs::path exe = work() / "llama" / "llama-server";
  fs::create_directories(exe.parent_path());
  std::ofstream(exe) << quorvel::testing::LLAMA_ERSATZ;
  fs::permissions(exe, fs::perms::owner_all);
  dienst->llm_key_setzen(KEY);
  auto log = std::make_shared<logdatei::Logdatei>(work() / "llama.log", std::make_shared<const logdatei::Schwaerzer>());
  const int port = quorvel::testing::gehaltener_port();
  const auto k = dienst->llm_starten(exe, work() / "m.gguf", port, 0, log);
  ASSERT_EQ(dienst->kinder().size(), 1u);
  EXPECT_EQ(dienst->llm_port(), port);
  // Bounded by the child's start only; the probe itself never hangs.
  EXPECT_TRUE(kind::warten_bis([&] { return dienst->llm_bereit(port); }, 60.0, 0.05)) << lies(log->pfad());
  const std::string cmdline = lies("/proc/" + std::to_string(k->pid()) + "/cmdline");
  EXPECT_NE(cmdline.find("--port"), std::string::npos);
  EXPECT_EQ(cmdline.find(KEY), std::string::npos);
  EXPECT_NE(lies("/proc/" + std::to_string(k->pid()) + "/environ").find("LLAMA_API_KEY=" + KEY), std::string::npos);

  // Another program on a port the child does not hold never sees the key.
  httplib::Server fremd;
  std::string gesehen;
  fremd.Get("/health", [&](const httplib::Request& r, httplib::Response& a) {
    gesehen = r.get_header_value("Authorization");
    a.status = 200;
  });
  const int fremd_port = fremd.bind_to_any_port("127.0.0.1");
  std::thread faden([&] { fremd.listen_after_bind(); });
  while (!fremd.is_running()) std::this_thread::yield();
  EXPECT_FALSE(dienst->llm_bereit(fremd_port));
  dienst->llm_key_setzen("");
  EXPECT_TRUE(dienst->llm_bereit(fremd_port));
  fremd.stop();
  faden.join();
  EXPECT_TRUE(gesehen.empty()) << gesehen;
}

TEST_F(LlmStartTest, TheProbeWithoutAKeyIsPlainAndEveryFailureIsNotReady) {
  httplib::Server s;
  int status = 503;
  std::string auth = "ungesetzt";
  s.Get("/health", [&](const httplib::Request& r, httplib::Response& a) {
    auth = r.get_header_value("Authorization");
    a.status = status;
  });
  const int port = s.bind_to_any_port("127.0.0.1");
  std::thread faden([&] { s.listen_after_bind(); });
  while (!s.is_running()) std::this_thread::yield();
  EXPECT_FALSE(dienst->llm_bereit(port));
  status = 200;
  EXPECT_TRUE(dienst->llm_bereit(port));
  EXPECT_EQ(auth, "");
  s.stop();
  faden.join();
  EXPECT_FALSE(dienst->llm_bereit(port));
  EXPECT_FALSE(dienst->llm_bereit(0));
  EXPECT_FALSE(dienst->llm_bereit(70000));
}

}  // namespace
}  // namespace quorvel::discord_bot::dienst
