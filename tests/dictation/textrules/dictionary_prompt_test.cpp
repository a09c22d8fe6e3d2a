#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "data_folders.h"
#include "dictation/textrules/dictionary.h"
#include "dictation/textrules/whisper_tokenizer.h"

namespace quorvel::dictionary {
namespace {

const std::string ENGLISH_BASE =
    "Setup, Update, Upgrade, Meeting, Deployment, Framework, Feature, Bug, Commit, Repository, "
    "Branch, Pull Request, Backend, Frontend, Interface, Screenshot, Workflow, Dashboard, Server, "
    "Cloud, Prompt, Token, Debugging, Release, Design, Content, Marketing, Team, Claude Code, "
    "Obsidian, Voicemeeter, Python, JavaScript, Laptop, Software, Download, Upload, Account, "
    "Login, Browser";

// A byte-level tokenizer of our own that merges nothing: one token per byte.
class Prompt : public testing::DataFolderTest {
 protected:
  PromptOptionen mit_tokenizer(const std::string& merges = "[]") {
    const std::string definition =
        R"({"added_tokens": [{"id": 9, "content": "<|x|>"}],
            "pre_tokenizer": {"type": "ByteLevel", "add_prefix_space": false},
            "model": {"type": "BPE", "vocab": {}, "merges": )" +
        merges + "}}";
    const auto datei = work() / "asr-whisper-tokenizer.json";
    std::filesystem::create_directories(work());
    std::ofstream(datei, std::ios::binary) << definition;
    return {datei, sha256_hex(definition), {}};
  }

  static Record dict(const char* json) { return Record::parse(json); }
};

TEST_F(Prompt, EnglishNeedsNoTokenizer) {
  const Record d = dict(R"({"terms": ["Obsidian", "Kubernetes", "Grafana"],
                            "replacements": {"cloud code": "Claude Code"}})");
  EXPECT_EQ(initial_prompt(&d, "en", {}), "Vocabulary: " + ENGLISH_BASE + ", Kubernetes, Grafana.");
}

TEST_F(Prompt, OwnTermsNewestFirstWithinTheirBudget) {
  Record d = Record::object();
  d["terms"] = Record::array();
  for (int i = 10; i < 40; ++i) d["terms"].push_back("Term" + std::to_string(i));
  std::string erwartet;
  for (int i = 27; i < 40; ++i) erwartet += ", Term" + std::to_string(i);
  EXPECT_EQ(initial_prompt(&d, "en-US", {}), "Vocabulary: " + ENGLISH_BASE + erwartet + ".");
  Record kurz_lang = Record::object();
  kurz_lang["terms"] = {"Kurz", std::string(120, 'x')};
  EXPECT_EQ(initial_prompt(&kurz_lang, "en", {}), "Vocabulary: " + ENGLISH_BASE + ".");
  kurz_lang["terms"] = {std::string(120, 'x'), "Kurz"};
  EXPECT_EQ(initial_prompt(&kurz_lang, "en", {}), "Vocabulary: " + ENGLISH_BASE + ", Kurz.");
}

TEST_F(Prompt, WithoutATrustedTokenizerOnlyEnglishGetsAPrompt) {
  const Record leer = Record::object();
  EXPECT_EQ(initial_prompt(&leer, "de", {}), "");
  PromptOptionen falsch = mit_tokenizer();
  falsch.tokenizer_sha256 = std::string(64, '0');
  EXPECT_EQ(initial_prompt(&leer, "de", falsch), "");
  EXPECT_NE(initial_prompt(&leer, "en", falsch), "");
  EXPECT_EQ(initial_prompt(&leer, "ko", mit_tokenizer()), "");
}

TEST_F(Prompt, TokenLimitTrimsBaseThenOwnTerms) {
  const PromptOptionen o = mit_tokenizer();
  const Record eins = dict(R"({"terms": ["Kubernetes"]})");
  EXPECT_EQ(initial_prompt(&eins, "ko", o), "Vocabulary: Kubernetes.");
  // One token per byte: 223 bytes at the most, base words go from the end.
  const std::string de = initial_prompt(&eins, "de-DE", o);
  EXPECT_LE(de.size(), 223u);
  EXPECT_EQ(de.rfind("Vokabular: ChatGPT, gepusht, Setup", 0), 0u);
  EXPECT_NE(de.find(", Kubernetes."), std::string::npos);
  const Record leer = Record::object();
  const std::string automatisch = initial_prompt(&leer, "auto", o);
  EXPECT_EQ(automatisch.rfind("Vocabulary: Setup, Update", 0), 0u);
  EXPECT_EQ(initial_prompt(&leer, std::nullopt, o).rfind("Vokabular: Setup, Update", 0), 0u);
  // Thirteen own terms fit their 110 characters but not their 95 tokens: the
  // oldest goes.
  Record viele = Record::object();
  viele["terms"] = {"Alpha1", "Beta22", "Gamma3", "Delta4", "Epsilo", "Zeta66", "Etaaa7", "Theta8",
                    "Iotaa9", "Kappa0", "Lambda", "Mu1234", "Nu5678"};
  const std::string p = initial_prompt(&viele, "de", o);
  EXPECT_LE(p.size(), 223u);
  EXPECT_EQ(p.find("Alpha1"), std::string::npos);
  EXPECT_NE(p.find("Beta22"), std::string::npos);
  EXPECT_NE(p.find("Mu1234, Nu5678."), std::string::npos);
}

TEST(WhisperTokenizerTest, MergesAndAddedTokens) {
  const auto tok = WhisperTokenizer::aus_json(
      R"({"added_tokens": [{"content": "<|x|>"}], "pre_tokenizer": {"type": "ByteLevel"},
          "model": {"type": "BPE", "merges": ["a b", ["ab", "c"], "Ġ abc"]}})");
  ASSERT_NE(tok, nullptr);
  EXPECT_EQ(tok->zaehle("abc abc"), 2u);
  EXPECT_EQ(tok->zaehle("abc<|x|>ab"), 3u);
  EXPECT_EQ(tok->zaehle("ä"), 2u);
  EXPECT_EQ(tok->zaehle(""), 0u);
  EXPECT_EQ(WhisperTokenizer::aus_json(R"({"model": {"type": "WordPiece"}})"), nullptr);
  EXPECT_EQ(WhisperTokenizer::aus_json("kein json"), nullptr);
}

}  // namespace
}  // namespace quorvel::dictionary
