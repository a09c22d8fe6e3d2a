#include "dictation/engines/cpu_engine/transcriber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>

#include "data_folders.h"
#include "dictation/engines/dienste.h"

namespace quorvel::transcriber {
namespace {
namespace fs = std::filesystem;

// A pipeline model that answers what the test says and keeps the calls.
class Vorgabe : public PipelineModell {
 public:
  PipelineErgebnis antwort;
  std::vector<PipelineAufruf> aufrufe;
  std::vector<std::size_t> laengen;
  PipelineErgebnis transcribe(std::span<const float> audio, const PipelineAufruf& a) override {
    aufrufe.push_back(a);
    laengen.push_back(audio.size());
    return antwort;
  }
};

class WhisperEngineTest : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    engines::dienste_zuruecksetzen();
  }
  void TearDown() override {
    engines::dienste_zuruecksetzen();
    DataFolderTest::TearDown();
  }
  ModellFabrik fabrik() {
    return [this](const ModellAuftrag& a) {
      auftraege.push_back(a);
      if (scheitert(a.name)) {
        throw std::runtime_error("kaputt");
      }
      return modell;
    };
  }
  std::shared_ptr<Vorgabe> modell = std::make_shared<Vorgabe>();
  std::vector<ModellAuftrag> auftraege;
  std::function<bool(const std::string&)> scheitert = [](const std::string&) { return false; };
};

TEST_F(WhisperEngineTest, ConstructionTakesTheTuningsThreadsAndLoadsNothing) {
  engines::set_thread_count([] { return 6; });
  WhisperEngine e({.model = "small", .compute_type = "int8", .cpu_threads = 0, .beam_size = 0}, fabrik());
  EXPECT_EQ(e.cpu_threads(), 6);
  EXPECT_EQ(e.beam_size(), 5);
  EXPECT_FALSE(e.loaded());
  EXPECT_TRUE(auftraege.empty());
  engines::set_thread_count([]() -> int { throw std::runtime_error("no tuning"); });
  EXPECT_EQ(WhisperEngine({}, fabrik()).cpu_threads(), 4);
  EXPECT_EQ(WhisperEngine({.cpu_threads = 3}, fabrik()).cpu_threads(), 3);
}

TEST_F(WhisperEngineTest, EmptyAudioLoadsAndHearsNothing) {
  WhisperEngine e({.cpu_threads = 2}, fabrik());
  recogniser::Aufruf a;
  a.language = "auto";
  auto r = e.transcribe_segmente({}, a);
  EXPECT_TRUE(e.loaded());
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(r.language, "auto");
  ASSERT_TRUE(r.segmente);
  EXPECT_TRUE(r.segmente->empty());
  EXPECT_EQ(e.transcribe({}).second, "");
  ASSERT_EQ(auftraege.size(), 1u);
  EXPECT_EQ(auftraege[0].device, "cpu");
  EXPECT_EQ(auftraege[0].cpu_threads, 2);
  EXPECT_TRUE(modell->aufrufe.empty());
}

TEST_F(WhisperEngineTest, APassHandsThePipelineTheCallsSettings) {
  WhisperEngine e({.beam_size = 3}, fabrik());
  std::vector<float> ton(16000, 0.1f);
  recogniser::Aufruf a;
  a.language = "auto";
  a.initial_prompt = "";
  e.transcribe(ton, a);
  a.language = "de";
  a.initial_prompt = "Quorvel";
  a.vad = false;
  a.beam_size = 2;
  a.temperature = 0.4;
  e.transcribe(ton, a);
  a.beam_size = 0;
  e.transcribe(ton, a);
  ASSERT_EQ(modell->aufrufe.size(), 3u);
  const auto& erst = modell->aufrufe[0];
  EXPECT_EQ(erst.language, std::nullopt);
  EXPECT_EQ(erst.initial_prompt, std::nullopt);
  EXPECT_TRUE(erst.vad);
  EXPECT_EQ(erst.min_silence_ms, 300);
  EXPECT_EQ(erst.beam_size, 3);
  EXPECT_FALSE(erst.condition_on_previous_text);
  EXPECT_EQ(erst.temperatures, std::nullopt);
  const auto& zweit = modell->aufrufe[1];
  EXPECT_EQ(zweit.language, "de");
  EXPECT_EQ(zweit.initial_prompt, "Quorvel");
  EXPECT_FALSE(zweit.vad);
  EXPECT_EQ(zweit.min_silence_ms, std::nullopt);
  EXPECT_EQ(zweit.beam_size, 2);
  EXPECT_EQ(zweit.temperatures, (std::vector<double>{0.4, 0.6, 0.8, 1.0}));
  EXPECT_EQ(modell->aufrufe[2].beam_size, 3);
  EXPECT_EQ(modell->laengen[0], ton.size());
}

TEST_F(WhisperEngineTest, SegmentsKeepTheirTextsAndOneUnusableMarkMakesThemAbsent) {
  WhisperEngine e({}, fabrik());
  std::vector<float> ton(16000, 0.1f);
  modell->antwort = {{{0.0, 1.5, " Guten"}, {1.5, 2.0, std::nullopt}, {2.0, 3.25, " Morgen. "}}, "de"};
  auto r = e.transcribe_segmente(ton);
  EXPECT_EQ(r.text, "Guten Morgen.");
  EXPECT_EQ(r.language, "de");
  ASSERT_TRUE(r.segmente);
  EXPECT_EQ(*r.segmente, (std::vector<recogniser::Segment>{{0.0, 1.5, " Guten"}, {1.5, 2.0, ""}, {2.0, 3.25, " Morgen. "}}));

  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (auto kaputt : {RohSegment{nan, 2.0, " b"}, RohSegment{1.0, std::nullopt, " b"}}) {
    modell->antwort = {{{0.0, 1.0, " a"}, kaputt}, std::nullopt};
    recogniser::Aufruf a;
    a.language = "en";
    auto k = e.transcribe_segmente(ton, a);
    EXPECT_EQ(k.text, "a b");
    EXPECT_EQ(k.language, "en");
    EXPECT_FALSE(k.segmente);
  }

  modell->antwort = {{}, "de"};
  auto still = e.transcribe_segmente(ton);
  ASSERT_TRUE(still.segmente);
  EXPECT_TRUE(still.segmente->empty());
  EXPECT_EQ(still.text, "");
}

TEST_F(WhisperEngineTest, OnlyTurboIsRetriedFromThePinnedLegacyModel) {
  LegacyModelle legacy;
  std::vector<std::string> bereitgestellt;
  legacy.ist_legacy = [](const std::string& n) { return n.starts_with("hub/"); };
  legacy.bereitstellen = [&](const std::string& n, const std::optional<std::string>& root) {
    bereitgestellt.push_back(n + "@" + root.value_or("-"));
    return fs::path("/cache") / n;
  };
  legacy.turbo_kennung = "hub/turbo-ct2";
  scheitert = [](const std::string& n) { return n == "turbo" || n == "large-v3-turbo" || n == "small"; };

  WhisperEngine turbo({.model = "turbo", .download_root = "/models"}, fabrik(), legacy);
  turbo.ensure_loaded();
  EXPECT_TRUE(turbo.loaded());
  EXPECT_EQ(bereitgestellt, std::vector<std::string>{"hub/turbo-ct2@/models"});
  EXPECT_EQ(auftraege.back().name, "/cache/hub/turbo-ct2");

  WhisperEngine klein({.model = "small"}, fabrik(), legacy);
  EXPECT_THROW(klein.ensure_loaded(), std::runtime_error);
  EXPECT_FALSE(klein.loaded());
  EXPECT_EQ(bereitgestellt.size(), 1u);

  WhisperEngine gepinnt({.model = "hub/de-turbo"}, fabrik(), legacy);
  gepinnt.ensure_loaded();
  EXPECT_EQ(auftraege.back().name, "/cache/hub/de-turbo");
}

TEST_F(WhisperEngineTest, StopDropsTheModelAndTheNextCallLoadsAgain) {
  WhisperEngine e({}, fabrik());
  e.stop();
  e.ensure_loaded();
  e.stop();
  EXPECT_FALSE(e.loaded());
  modell->antwort = {{{0.0, 1.0, " da"}}, "de"};
  EXPECT_EQ(e.transcribe(std::vector<float>(16000, 0.1f)).first, "da");
  EXPECT_EQ(auftraege.size(), 2u);
}

// The real pipeline on libwhisper with the random-weight model: plumbing only.
std::vector<float> rauschen(double sekunden, float staerke) {
  std::mt19937 zufall(5);
  std::normal_distribution<float> n(0.0f, staerke);
  std::vector<float> ton(static_cast<std::size_t>(sekunden * 16000));
  for (auto& x : ton) x = n(zufall);
  return ton;
}

TEST_F(WhisperEngineTest, TheRealLibraryLoadsTheGgmlModelAndGivesTimesOnTheCallersAxis) {
  auto datei = fs::path(QUORVEL_TEST_MODELS) / "ggml-tiny-random.bin";
  WhisperEngine e({.model = datei.string(), .cpu_threads = 2, .beam_size = 1});
  auto ton = rauschen(4.0, 0.2f);
  std::fill(ton.begin(), ton.begin() + 32000, 0.0f);  // 2 s of silence in front
  recogniser::Aufruf a;
  a.language = "de";
  auto r = e.transcribe_segmente(ton, a);
  EXPECT_TRUE(e.loaded());
  EXPECT_EQ(r.language, "de");
  ASSERT_TRUE(r.segmente);
  for (const auto& s : *r.segmente) {
    EXPECT_GE(s.start, 1.7);  // the voice filter cut the silence, not the times
    EXPECT_LE(s.start, s.end);
    EXPECT_LE(s.end, 4.01);
  }
  auto still = e.transcribe_segmente(std::vector<float>(32000, 0.0f), a);
  ASSERT_TRUE(still.segmente);
  EXPECT_TRUE(still.segmente->empty());
  EXPECT_EQ(still.text, "");
}

TEST_F(WhisperEngineTest, AMissingEmptyOrBrokenModelFileIsALoadError) {
  std::ofstream(work() / "leer.bin").flush();
  std::ofstream(work() / "kaputt.bin") << "lmggxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";
  for (auto name : {"fehlt.bin", "leer.bin", "kaputt.bin"}) {
    WhisperEngine e({.model = (work() / name).string(), .cpu_threads = 1});
    EXPECT_THROW(e.ensure_loaded(), std::runtime_error) << name;
    EXPECT_FALSE(e.loaded());
  }
}

TEST(GgmlDateiTest, NamesFoldersAndSizesMapToTheGgmlFile) {
  EXPECT_EQ(ggml_datei({.name = "turbo", .download_root = "/m"}), fs::path("/m/ggml-large-v3-turbo.bin"));
  EXPECT_EQ(ggml_datei({.name = "small", .download_root = "/m"}), fs::path("/m/ggml-small.bin"));
  EXPECT_EQ(ggml_datei({.name = "/tmp", .download_root = "/m"}), fs::path("/tmp/ggml-model.bin"));
}

}  // namespace
}  // namespace quorvel::transcriber
