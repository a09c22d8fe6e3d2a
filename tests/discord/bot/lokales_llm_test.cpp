#include "discord/bot/lokales_llm.h"

#include <gtest/gtest.h>

#include "data_folders.h"
#include "discord/bot/komponenten.h"
#include "discord/bot/modelle.h"
#include "discord/bot_kern/lokal.h"
#include "test_files.h"

namespace quorvel::discord_bot::lokales_llm {
namespace {

namespace fs = std::filesystem;

void duenn(const fs::path& pfad, std::int64_t bytes, const std::string& kopf = "GGUF") {
  testing::write_file(pfad, kopf);
  fs::resize_file(pfad, static_cast<std::uintmax_t>(bytes));
}

class LokalesLlm : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    h_ = work() / "home";
    set_uhr([this] { return uhr_; });
  }
  void TearDown() override {
    set_uhr({});
    lokal::set_attribut_leser({});
    DataFolderTest::TearDown();
  }
  fs::path tag(const std::string& name, std::int64_t bytes, const std::string& kopf = "GGUF") {
    const auto modelle = h_ / ".ollama" / "models";
    duenn(modelle / "blobs" / ("sha256-" + name), bytes, kopf);
    testing::write_file(modelle / "manifests" / std::string(modelle::OLLAMA_REGISTRY) / "library" / "qwen3" / name,
                        R"({"layers": [{"mediaType": "application/vnd.ollama.image.model", "digest": "sha256:)" + name +
                            "\"}]}");
    return modelle / "blobs" / ("sha256-" + name);
  }
  fs::path h_;
  double uhr_ = 0;
};

TEST_F(LokalesLlm, OllamaTagsInIhrerFolgeUndImGroessenfenster) {
  tag("4b", komponenten::LLM_FREMD_MIN_BYTES);
  EXPECT_EQ(suchen(h_), std::nullopt);
  tag("4b-instruct-2507-fp16", 8000000000);
  const auto q4 = tag("4b-instruct-2507-Q4_K_M", komponenten::LLM_FREMD_MAX_BYTES);
  EXPECT_EQ(suchen(h_), q4);
  const auto genau = tag("4b-instruct", komponenten::LLM_FREMD_MIN_BYTES);
  EXPECT_EQ(suchen(h_), genau);
  // Outside the window, not GGUF, or only in the cloud: the next tag.
  tag("4b-instruct", komponenten::LLM_FREMD_MIN_BYTES - 1);
  EXPECT_EQ(suchen(h_), q4);
  tag("4b-instruct-2507-Q4_K_M", komponenten::LLM_FREMD_MAX_BYTES + 1);
  EXPECT_EQ(suchen(h_), std::nullopt);
  const auto wolke = tag("4b-instruct-q4-wolke", komponenten::LLM_FREMD_MIN_BYTES);
  lokal::set_attribut_leser([&](const fs::path& p) {
    return p == wolke ? lokal::FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS : 0u;
  });
  tag("4b-instruct-q4-kopf", komponenten::LLM_FREMD_MIN_BYTES, "GGU");
  testing::write_file(h_ / ".ollama/models/manifests" / std::string(modelle::OLLAMA_REGISTRY) / "library/qwen3/4b-instruct-liste",
                      R"([1, 2])");
  EXPECT_EQ(suchen(h_), std::nullopt);
}

TEST_F(LokalesLlm, GepinnteDateiNurMitGenauerGroesse) {
  const auto lm = h_ / ".lmstudio" / "models" / "a" / "b" / "qwen3-4b-instruct-2507-q4_k_m.gguf";
  const auto hub = h_ / ".cache/huggingface/hub/models--Qwen--Qwen3-4B-Instruct-2507-GGUF/snapshots/x" /
                   std::string(komponenten::LLM_DATEI);
  duenn(hub, komponenten::LLM_BYTES);
  duenn(lm, komponenten::LLM_BYTES + 1);
  EXPECT_EQ(suchen(h_), hub);
  duenn(lm, komponenten::LLM_BYTES);
  EXPECT_EQ(suchen(h_), lm);
}

TEST_F(LokalesLlm, DreissigSekundenGemerktAuchNichts) {
  EXPECT_EQ(vorhandenes_llm(h_), std::nullopt);
  const auto lm = h_ / ".lmstudio" / "models" / std::string(komponenten::LLM_DATEI);
  duenn(lm, komponenten::LLM_BYTES);
  uhr_ = 29.9;
  EXPECT_EQ(vorhandenes_llm(h_), std::nullopt);
  uhr_ = 30.0;
  EXPECT_EQ(vorhandenes_llm(h_), lm);
  // A remembered file that is gone is looked for again at once.
  fs::remove(lm);
  EXPECT_EQ(vorhandenes_llm(h_), std::nullopt);
}

}  // namespace
}  // namespace quorvel::discord_bot::lokales_llm
