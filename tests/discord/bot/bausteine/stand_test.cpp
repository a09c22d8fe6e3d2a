#include "discord/bot/bausteine/bausteine.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data_folders.h"
#include "discord/bot/komponenten.h"
#include "platform/disk_space.h"
#include "scoped_env.h"
#include "test_files.h"

namespace quorvel::discord_bot::bausteine {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

class BausteineTest : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    pfade_.emplace(work() / "basis");
  }
  void TearDown() override {
    platform::set_statvfs({});
    DataFolderTest::TearDown();
  }
  Bausteine mit(bool server, bool modell) {
    return Bausteine(*pfade_, Sprache{[=]() -> std::optional<fs::path> {
                                        if (server) return fs::path("/x/whisper-server");
                                        return std::nullopt;
                                      },
                                      [=](const fs::path&) -> std::optional<fs::path> {
                                        if (modell) return fs::path("/x/model.bin");
                                        return std::nullopt;
                                      }});
  }
  static std::vector<std::string> mb_liste(const std::vector<Teil>& teile) {
    std::vector<std::string> aus;
    for (const auto& t : teile) aus.push_back(t.id + " " + std::to_string(t.mb) + "/" + std::to_string(t.extra_mb));
    return aus;
  }
  std::optional<pfade::Pfade> pfade_;
};

TEST_F(BausteineTest, NichtsDaLeichteStufe) {
  auto b = mit(false, false);
  EXPECT_EQ(mb_liste(b.teile("quatsch", Json())),
            (std::vector<std::string>{"bot 39/100", "modell 2382/0", "laufzeit 35/35", "spracherkennung 608/0",
                                      "piper 22/38", "stimme 61/0"}));
  // An empty record, an unknown tier: the light tier.
  EXPECT_EQ(mb_liste(b.teile("quatsch", Json::object())), mb_liste(b.teile("quatsch", Json{{"stufe", "x"}})));
  auto s = b.stand("quatsch", Json());
  EXPECT_FALSE(s.fertig);
  EXPECT_EQ(s.fehlend_mb, 39 + 100 + 2382 + 35 + 35 + 608 + 22 + 38 + 61);
  ASSERT_TRUE(s.platz_frei_mb);
  for (const auto& t : s.teile) EXPECT_EQ(t.extra_mb, 0) << t.id;
  EXPECT_EQ(b.modell_teil(Json{{"stufe", "mittel"}}).mb, 4795);
  EXPECT_EQ(b.modell_teil(Json{{"stufe", "stark"}}).mb, 17698);
  EXPECT_EQ(b.modell_teil(Json{{"stufe", "leicht"}}).titel, "KI-Modell Leicht (Qwen)");
}

TEST_F(BausteineTest, SpracherkennungsHaelften) {
  EXPECT_EQ(mit(true, false).teile("cpu", Json())[3].mb, 548);
  EXPECT_EQ(mit(false, true).teile("cpu", Json())[3].mb, 60);
  auto beide = mit(true, true).teile("cpu", Json())[3];
  EXPECT_EQ(beide.mb, 0);
  EXPECT_TRUE(beide.da);
}

TEST_F(BausteineTest, OllamaUndEigeneDatei) {
  auto b = mit(false, false);
  auto ollama = b.teile("cpu", Json{{"art", "ollama"}, {"ollama", "qwen3:8b"}});
  ASSERT_EQ(ollama.size(), 5u);
  EXPECT_EQ(ollama[1].titel, "KI-Modell in Ollama");
  EXPECT_TRUE(ollama[1].eigen);
  EXPECT_EQ(ollama[1].mb, 0);
  auto datei = b.teile("cpu", Json{{"art", "datei"}, {"pfad", "/fehlt.gguf"}});
  ASSERT_EQ(datei.size(), 6u);
  EXPECT_TRUE(datei[1].eigen);
  EXPECT_FALSE(datei[1].da);
  testing::ScopedEnv llm(std::string(pfade::ENV_LLM), (work() / "eigen.gguf").string());
  testing::write_file(work() / "eigen.gguf", "GGUF");
  EXPECT_EQ(b.llm_datei(Json{{"art", "ollama"}}), work() / "eigen.gguf");
}

TEST_F(BausteineTest, MarkenUndGroessen) {
  auto b = mit(false, false);
  const auto paket = pfade_->paket();
  testing::write_file(paket / "node" / "node.exe", "n");
  testing::write_file(paket / "app" / "dist" / "index.js", "j");
  EXPECT_EQ(b.paket_ordner(), std::nullopt) << "no marker";
  testing::write_file(paket / "installed.ok", "lokal\n");
  EXPECT_EQ(b.node_exe(), paket / "node" / "node.exe");
  EXPECT_EQ(b.bot_einstieg(), paket / "app" / "dist" / "index.js");

  testing::write_file(pfade_->piper() / "piper.exe", "p");
  EXPECT_EQ(b.piper_exe(), std::nullopt);
  testing::write_file(pfade_->piper() / "installed.ok", "x\n");
  EXPECT_EQ(b.piper_exe(), pfade_->piper() / "piper.exe");
  {
    testing::ScopedEnv weg(std::string(pfade::ENV_PIPER), (work() / "fehlt.exe").string());
    EXPECT_EQ(b.piper_exe(), std::nullopt);
  }

  const std::string name(komponenten::STIMME_NAME);
  const auto onnx = pfade_->stimme() / (name + ".onnx");
  testing::write_file(onnx, "");
  testing::write_file(pfade_->stimme() / (name + ".onnx.json"), "");
  fs::resize_file(onnx, komponenten::STIMME_ONNX_BYTES);
  fs::resize_file(pfade_->stimme() / (name + ".onnx.json"), komponenten::STIMME_JSON_BYTES - 1);
  EXPECT_EQ(b.stimme_onnx(), std::nullopt);
  fs::resize_file(pfade_->stimme() / (name + ".onnx.json"), komponenten::STIMME_JSON_BYTES);
  EXPECT_EQ(b.stimme_onnx(), onnx);
  testing::write_file(work() / "v" / "x.onnx", "1");
  testing::write_file(work() / "v" / "x.onnx.json", "2");
  testing::ScopedEnv stimme(std::string(pfade::ENV_STIMME), (work() / "v" / "x.onnx").string());
  EXPECT_EQ(b.stimme_onnx(), work() / "v" / "x.onnx");
}

TEST_F(BausteineTest, UngemessenerPlatzIstUnbekanntNichtNull) {
  platform::set_statvfs([](const char*, struct statvfs*) {
    errno = EIO;
    return -1;
  });
  auto s = mit(true, true).stand("cpu", Json());
  EXPECT_EQ(s.platz_frei_mb, std::nullopt);
}

}  // namespace
}  // namespace quorvel::discord_bot::bausteine
