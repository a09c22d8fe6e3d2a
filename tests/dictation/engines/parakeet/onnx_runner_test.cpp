#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <future>
#include <mutex>
#include <random>

#include "data_folders.h"
#include "dictation/engines/dienste.h"
#include "dictation/engines/parakeet/engine.h"
#include "dictation/engines/parakeet/fehler.h"
#include "dictation/engines/parakeet/konstanten.h"
#include "dictation/engines/parakeet/runner.h"

// The real runner on ONNX Runtime with the random-weight folders of
// tools/make_onnx_test_models.py: the plumbing, not the accuracy.
namespace quorvel::parakeet {
namespace {
namespace fs = std::filesystem;

fs::path testordner(const char* name) { return fs::path(QUORVEL_TEST_MODELS) / name; }

std::vector<float> rauschen(double sekunden) {
  std::mt19937 zufall(3);
  std::normal_distribution<float> n(0.0f, 0.2f);
  std::vector<float> ton(static_cast<std::size_t>(sekunden * ABTASTRATE));
  for (auto& x : ton) x = n(zufall);
  return ton;
}

TEST(ParakeetOnnxTest, TheGeneratedModelLoadsAndDecodesLongAudioInPieces) {
  engines::dienste_zuruecksetzen();
  ParakeetEngine e({.modell_dir = testordner("parakeet-tiny").string(), .language = "en", .cpu_threads = 2});
  e.ensure_loaded();
  EXPECT_TRUE(e.loaded());
  EXPECT_TRUE(onnx_umgebung_da()) << "loading a model brings the runtime up";
  auto [text, sprache] = e.transcribe(rauschen(70.0));  // three pieces
  EXPECT_EQ(sprache, "en");
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text, text.substr(text.find_first_not_of(' ')));
  auto [kurz, _] = e.transcribe(std::vector<float>(100, 0.0f));  // under one feature frame
  EXPECT_EQ(kurz, "");
  e.stop();
  EXPECT_FALSE(e.loaded());
}

TEST(ParakeetOnnxTest, AModelOfTheWrongShapeIsAClearLoadError) {
  LadeAuftrag a{std::string(MODELL_NAME), testordner("parakeet-wrong-shape"), "int8", 1, 1};
  try {
    lade_onnx_modell(a);
    FAIL();
  } catch (const std::runtime_error& f) {
    EXPECT_NE(std::string(f.what()).find("encoder-model.int8.onnx"), std::string::npos);
    EXPECT_NE(std::string(f.what()).find("Eingang audio_signal fehlt"), std::string::npos);
  }
}

// Hands every piece to the real model and tells when the first has gone in
// and how its computation ended.
class Beobachtet : public Modell {
 public:
  explicit Beobachtet(std::shared_ptr<Modell> echt) : echt_(std::move(echt)) {}
  Antwort erkenne(std::span<const float> stueck, int abtastrate, Abbruch& abbruch) override {
    melden([&] { drin_ = true; });
    try {
      return echt_->erkenne(stueck, abtastrate, abbruch);
    } catch (const std::exception& e) {
      melden([&] { ende_ = e.what(); });
      throw;
    }
  }
  void bis_drin() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return drin_; });
  }
  // The error the computation ended with; empty when it has not ended in
  // minutes, far beyond anything a machine takes to end a run.
  std::string bis_ende() {
    std::unique_lock lock(m_);
    cv_.wait_for(lock, std::chrono::minutes(5), [&] { return ende_.has_value(); });
    return ende_.value_or("");
  }

 private:
  template <class F>
  void melden(F f) {
    std::lock_guard lock(m_);
    f();
    cv_.notify_all();
  }
  std::shared_ptr<Modell> echt_;
  std::mutex m_;
  std::condition_variable cv_;
  bool drin_ = false;
  std::optional<std::string> ende_;
};

// The encoder of this folder computes for ever: only ending the run through
// the runtime's run options stops it.
TEST(ParakeetOnnxTest, StopEndsARecognitionThatComputesInsideTheRuntime) {
  engines::dienste_zuruecksetzen();
  std::shared_ptr<Beobachtet> modell;
  Runner runner;
  runner.laden = [&](const LadeAuftrag& a) -> std::shared_ptr<Modell> {
    return modell = std::make_shared<Beobachtet>(lade_onnx_modell(a));
  };
  ParakeetEngine e({.modell_dir = testordner("parakeet-endlos").string(), .cpu_threads = 1}, runner);
  e.ensure_loaded();
  auto lauf = std::async(std::launch::async, [&] { return e.transcribe(rauschen(1.0)); });
  modell->bis_drin();
  e.stop();
  EXPECT_THROW(lauf.get(), Abgebrochen);
  EXPECT_NE(modell->bis_ende().find("terminate"), std::string::npos);
}

class ParakeetOnnxOrdnerTest : public testing::DataFolderTest {};

TEST_F(ParakeetOnnxOrdnerTest, ATruncatedModelFileIsALoadErrorNotACrash) {
  auto ordner = work() / "modell";
  fs::create_directories(ordner);
  fs::copy(testordner("parakeet-tiny"), ordner);
  fs::resize_file(ordner / "decoder_joint-model.int8.onnx", 100);
  ParakeetEngine e({.modell_dir = ordner.string(), .cpu_threads = 1});
  EXPECT_THROW(e.ensure_loaded(), std::runtime_error);
  EXPECT_FALSE(e.loaded());
}

}  // namespace
}  // namespace quorvel::parakeet
