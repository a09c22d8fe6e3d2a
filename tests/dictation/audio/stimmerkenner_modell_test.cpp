#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "data_folders.h"
#include "dictation/audio/stimmerkenner.h"
#include "dictation/guards/tor_urteil.h"
#include "platform/audio_simulated.h"
#include "ci_pflicht.h"

// The real voice-activity model on speech made by espeak-ng and on silence.
namespace quorvel::stimmerkenner {
namespace {

namespace fs = std::filesystem;

class StimmerkennerModellTest : public quorvel::testing::DataFolderTest {
 protected:
  // (rate, samples) of a short spoken sentence.
  std::optional<platform::audio::SimQuelle> sprache() {
    const fs::path wav = work() / "satz.wav";
    const std::string befehl = "espeak-ng -v de -w '" + wav.string() + "' 'Guten Morgen, dies ist ein kurzer Satz.'";
    if (std::system(befehl.c_str()) != 0) return std::nullopt;
    return platform::audio::SimQuelle::aus_wav(wav);
  }

  // The answers of a detector fed `ton` in blocks of 20 ms.
  static std::vector<std::pair<double, bool>> antworten(const std::vector<float>& ton, int rate) {
    Stimmerkenner d = holen(rate);
    std::vector<std::pair<double, bool>> out;
    const std::size_t schritt = static_cast<std::size_t>(rate) / 50;
    for (std::size_t i = 0; i < ton.size(); i += schritt) {
      const std::size_t ende = std::min(ton.size(), i + schritt);
      out.push_back(d.block(std::span(ton).subspan(i, ende - i), static_cast<double>(i) / rate));
    }
    return out;
  }
};

TEST_F(StimmerkennerModellTest, HearsSpeechAndNotSilence) {
  ASSERT_TRUE(_sitzung_laden()) << "the model beside the test binary loads and passes its check";
  EXPECT_TRUE(holen().verfuegbar());
  const auto satz = sprache();
  if (!satz) QUORVEL_SKIP_OR_FAIL_IN_CI("espeak-ng cannot speak here");
  double hoechste = 0;
  bool stimme = false;
  for (const auto& [p, v] : antworten(satz->wav, satz->wav_rate)) {
    hoechste = std::max(hoechste, p);
    stimme = stimme || v;
  }
  EXPECT_GT(hoechste, 0.8);
  EXPECT_TRUE(stimme);
  for (const auto& [p, v] : antworten(std::vector<float>(32000, 0.0f), 16000)) {
    EXPECT_LT(p, 0.5);
    EXPECT_FALSE(v);
  }
}

TEST_F(StimmerkennerModellTest, StreamsOnTwoThreadsKeepTheirOwnState) {
  const auto satz = sprache();
  if (!satz) QUORVEL_SKIP_OR_FAIL_IN_CI("espeak-ng cannot speak here");
  const auto allein = antworten(satz->wav, satz->wav_rate);
  std::vector<std::pair<double, bool>> a, b;
  {
    std::jthread t1([&] { a = antworten(satz->wav, satz->wav_rate); });
    std::jthread t2([&] { b = antworten(std::vector<float>(satz->wav.size(), 0.0f), satz->wav_rate); });
  }
  EXPECT_EQ(a, allein);
  Stimmerkenner d = holen(satz->wav_rate);
  d.block(satz->wav, 0.0);
  d.zuruecksetzen();
  EXPECT_EQ(d.block(std::span(satz->wav).first(441), 0.0), allein[0]) << "a reset starts afresh";
}

bool onnx_abgebildet() {
  std::ifstream karte("/proc/self/maps");
  for (std::string zeile; std::getline(karte, zeile);)
    if (zeile.find("libonnxruntime") != std::string::npos) return true;
  return false;
}

// ONNX Runtime is no library the program starts with: a fresh process has
// not mapped it, and loading the model maps it.
TEST(StimmerkennerNachladen, OnnxRuntimeIsMappedOnlyOnceTheModelLoads) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (onnx_abgebildet()) std::_Exit(1);
        const auto pfad = _modellpfad();
        if (!pfad) std::_Exit(2);
        if (!modell_aus_datei(*pfad)) std::_Exit(3);
        std::_Exit(onnx_abgebildet() ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "")
      << "1: mapped at start, 2: no model beside the test, 3: the model did not load, 4: loaded without the library";
}

TEST_F(StimmerkennerModellTest, ModelsThatBreakTheContractAreNotAvailable) {
  const fs::path kaputt = work() / "kaputt.onnx";
  std::ofstream(kaputt) << "no model";
  EXPECT_EQ(modell_aus_datei(kaputt), nullptr);
  EXPECT_EQ(modell_aus_datei(work() / "fehlt.onnx"), nullptr);
  EXPECT_EQ(modell_aus_datei(fs::path(QUORVEL_TEST_MODELS) / "vad-wrong-input.onnx"), nullptr)
      << "the runs feed 576 samples where the model takes 512";
  const fs::path zwei = work() / "zwei.onnx";
  const std::string skript =
      "/usr/bin/python3 -c \"import onnx, sys; from onnx import helper as h, TensorProto as T; "
      "a=h.make_tensor_value_info('input', T.FLOAT, [1, 576]); "
      "s=h.make_tensor_value_info('state', T.FLOAT, [2, 1, 128]); "
      "o=h.make_tensor_value_info('output', T.FLOAT, [1, 576]); "
      "n=h.make_node('Identity', ['input'], ['output']); "
      "m=h.make_model(h.make_graph([n], 'g', [a, s], [o]), opset_imports=[h.make_opsetid('', 13)]); "
      "m.ir_version=8; onnx.save(m, sys.argv[1])\" '" +
      zwei.string() + "'";
  if (std::system(skript.c_str()) != 0) QUORVEL_SKIP_OR_FAIL_IN_CI("python3-onnx missing");
  EXPECT_EQ(modell_aus_datei(zwei), nullptr) << "two inputs are not the contract";
}

// Who cannot measure does not judge: a take that the model could not run on
// goes by its level, never as "no voice".
TEST_F(StimmerkennerModellTest, AModelWhoseRunsFailLeavesTheVerdictToTheLevelRule) {
  const auto modell = modell_aus_datei(fs::path(QUORVEL_TEST_MODELS) / "vad-runs-fail.onnx");
  ASSERT_NE(modell, nullptr) << "its declared shapes fit the runs";
  Stimmerkenner detector(modell);
  ASSERT_TRUE(detector.verfuegbar());
  const std::vector<float> laut(16000, 0.2f);
  const auto u = tor_frueh_ende::urteil(laut, SAMPLERATE, 0.03, &detector);
  EXPECT_EQ(u.regel, "pegel_nach_fehler");
  EXPECT_TRUE(u.stimme);
  EXPECT_EQ(u.fehler, "Ort::Exception");
  EXPECT_FALSE(detector.verfuegbar());
}

// The older export keeps h and c apart and takes no rate; it loads and runs
// with the same 2 x 128 state, h first. States of another size do not load.
TEST_F(StimmerkennerModellTest, TheFormWithSeparateStatesLoadsAndRuns) {
  const auto modell = modell_aus_datei(fs::path(QUORVEL_TEST_MODELS) / "vad-hc.onnx");
  ASSERT_NE(modell, nullptr);
  ASSERT_EQ(modell->zustand_groesse(), 256u);
  std::vector<float> eingabe(EINGANG_SAMPLES, 0.25f);
  std::vector<float> zustand(256, 0.0f);
  const double p = modell->wahrscheinlichkeit(eingabe, zustand);
  EXPECT_GT(p, 0.0);
  EXPECT_LT(p, 1.0);
  EXPECT_NE(std::vector<float>(zustand.begin(), zustand.begin() + 128),
            std::vector<float>(zustand.begin() + 128, zustand.end()))
      << "h and c come back from their own outputs";
  EXPECT_EQ(modell_aus_datei(fs::path(QUORVEL_TEST_MODELS) / "vad-hc-64.onnx"), nullptr);
  std::vector<float> kurz(STUECK_SAMPLES, 0.0f);
  EXPECT_THROW(modell->wahrscheinlichkeit(kurz, zustand), std::invalid_argument);
}

// A thread that re-takes the session lock at once after letting it go must
// not pass a thread that already waits: a long analysis would otherwise
// starve the live detector.
TEST(Sitzungssperre, HandsTheLockOutInTheOrderItWasAsked) {
  Ticketsperre sperre;
  std::vector<int> reihe;
  sperre.lock();
  std::jthread anderer([&] {
    sperre.lock();
    reihe.push_back(2);
    sperre.unlock();
  });
  while (sperre.wartende() == 0) std::this_thread::yield();
  reihe.push_back(1);
  sperre.unlock();
  sperre.lock();  // straight back in line, behind the waiting thread
  reihe.push_back(3);
  sperre.unlock();
  anderer.join();
  EXPECT_EQ(reihe, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(sperre.wartende(), 0u);
}

}  // namespace
}  // namespace quorvel::stimmerkenner
