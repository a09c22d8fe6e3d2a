#include "app/engines/benchmark_lauf.h"

#include <gtest/gtest.h>

#include <cstring>

#include "app/verdrahtung/nachbarn.h"
#include "app_test_support.h"
#include "core/file_ops.h"
#include "core/paths.h"
#include "core/wav.h"
#include "models/model_manager.h"
#include "test_engine.h"
#include "test_files.h"

namespace quorvel::start {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

void le(std::string& out, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A WAV with the given header fields and raw sample bytes.
std::string wav_datei(int format, int kanaele, int bits, const std::string& daten, std::uint32_t daten_laenge) {
  std::string out = "RIFF";
  le(out, 36 + daten_laenge, 4);
  out += "WAVEfmt ";
  le(out, 16, 4);
  le(out, static_cast<std::uint32_t>(format), 2);
  le(out, static_cast<std::uint32_t>(kanaele), 2);
  le(out, 16000, 4);
  le(out, 16000u * static_cast<std::uint32_t>(kanaele * bits / 8), 4);
  le(out, static_cast<std::uint32_t>(kanaele * bits / 8), 2);
  le(out, static_cast<std::uint32_t>(bits), 2);
  out += "data";
  le(out, daten_laenge, 4);
  return out + daten;
}
std::string wav_datei(int format, int kanaele, int bits, const std::string& daten) {
  return wav_datei(format, kanaele, bits, daten, static_cast<std::uint32_t>(daten.size()));
}

std::string i16(std::initializer_list<int> werte) {
  std::string out;
  for (int w : werte) le(out, static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(w))), 2);
  return out;
}

class BenchmarkLauf : public testing::StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    testing::katalog_laden();
    paths::set_frozen_for_tests(true);  // the data root in this test's folders
    fs::create_directories(work());
  }
  void TearDown() override {
    paths::set_frozen_for_tests(std::nullopt);
    StartTest::TearDown();
  }
  fs::path datei(const std::string& name, const std::string& bytes) {
    testing::write_file(work() / name, bytes);
    return work() / name;
  }
};

TEST_F(BenchmarkLauf, OverlayAnswersItsOwnValuesEvenWhenEmpty) {
  const Json basis = {{"backend", "whispercpp"}, {"language", "de"}, {"cpu_threads", 4}};
  const Json werte = {{"backend", "faster-whisper"}, {"language", ""}, {"model", nullptr}};
  config::ObjektQuelle unten(basis);
  app_engines::ConfigMitAenderung view(unten, werte);
  EXPECT_EQ(view.get("backend", "x"), "faster-whisper");
  EXPECT_EQ(view.get("language", "de"), "");
  EXPECT_EQ(view.get("model", "turbo"), nullptr);
  EXPECT_EQ(view.get("cpu_threads", 0), 4);
  EXPECT_EQ(view.get("fehlt", "vorgabe"), "vorgabe");
  EXPECT_EQ(unten.get("backend", "x"), "whispercpp") << "never written through";
  EXPECT_EQ(unten.get("language", "x"), "de") << "never written through";
}

TEST_F(BenchmarkLauf, SamplesOfEightAndSixteenBitAndChannelMeans) {
  auto p16 = datei("a.wav", wav_datei(1, 1, 16, i16({-32768, 0, 32767})));
  EXPECT_EQ(app_engines::_load_bench_wav(p16), (std::vector<float>{-1.0f, 0.0f, 32767.0f / 32768.0f}));
  auto p8 = datei("b.wav", wav_datei(1, 1, 8, std::string{'\x00', '\x80', '\xff'}));
  EXPECT_EQ(app_engines::_load_bench_wav(p8), (std::vector<float>{-1.0f, 0.0f, 127.0f / 128.0f}));
  auto stereo = datei("c.wav", wav_datei(1, 2, 16, i16({16384, -16384, 16384, -16384})));
  EXPECT_EQ(app_engines::_load_bench_wav(stereo), (std::vector<float>{0.0f, 0.0f}));
}

TEST_F(BenchmarkLauf, AFileThatIsNoPlainPcmWavGetsAClearError) {
  const std::pair<std::string, std::string> faelle[] = {
      {wav_datei(1, 0, 16, ""), "bad # of channels"},
      {wav_datei(1, 1, 16, i16({1, 2}) + "x"), "data chunk ends inside a frame"},
      {wav_datei(1, 1, 24, std::string(6, '\0')), "sample width of 24 bits not supported"},
      {wav_datei(0xFFFE, 1, 16, i16({1})), "unknown format"},
      {wav_datei(1, 1, 16, i16({1, 2}), 8), "data chunk cut off"},
      {"RIFX0000WAVE", "file does not start with RIFF id"},
  };
  for (const auto& [bytes, text] : faelle) {
    auto p = datei("f.wav", bytes);
    try {
      (void)app_engines::_load_bench_wav(p);
      ADD_FAILURE() << "loaded: " << text;
    } catch (const wav::Fehler& e) {
      EXPECT_EQ(std::string(e.what()), text);
    }
  }
  EXPECT_THROW((void)app_engines::_load_bench_wav(work() / "fehlt.wav"), std::system_error);
}

TEST_F(BenchmarkLauf, TheShippedBenchmarkRecordingIsThirtySecondsAtSixteenKilohertz) {
  const fs::path datei = fs::path(QUORVEL_TEST_SOURCE_ROOT) / "assets" / "bench30.wav";
  std::string bytes;
  ASSERT_FALSE(file_ops::read(datei, bytes));
  const wav::Kopf k = wav::kopf([&](std::uint64_t ab, std::size_t n) { return bytes.substr(ab, n); });
  EXPECT_EQ(k.rate, 16000);
  EXPECT_EQ(k.kanaele, 1);
  auto samples = app_engines::_load_bench_wav(datei);
  ASSERT_EQ(samples.size(), 480000u);
  float spitze = 0.0f;
  for (float s : samples) spitze = std::max(spitze, std::abs(s));
  EXPECT_GT(spitze, 0.1f) << "speech, not silence";
}

TEST_F(BenchmarkLauf, ModelOnDiskOnlyWhenItsFilesAreThere) {
  const Json basis = {{"language", "de"}};
  config::ObjektQuelle cfg(basis);
  app_engines::EngineQuellen q;
  bool laufzeit = true;
  q.qwen_laufzeit_da = [&](const std::string&) { return laufzeit; };

  verdrahtung::nachbarn::alle().parakeet.ist_bereit = [] { return true; };
  EXPECT_FALSE(_modell_da(cfg, {{"backend", "parakeet"}}, q)) << "not confirmed";
  EXPECT_TRUE(_modell_da(cfg, {{"backend", "parakeet"}, {"parakeet_bestaetigt", true}}, q));

  const fs::path modell = datei("eigen.bin", "ggml");
  EXPECT_FALSE(_modell_da(cfg, {{"backend", "whispercpp"}, {"whispercpp_model", (work() / "fehlt.bin").string()}}, q));
  EXPECT_TRUE(_modell_da(cfg, {{"backend", "whispercpp"}, {"whispercpp_model", modell.string()}}, q));
  EXPECT_FALSE(_modell_da(cfg, {{"backend", "whispercpp"}}, q)) << "the catalogue model is not downloaded";

  EXPECT_FALSE(_modell_da(cfg, {{"language", "en"}}, q)) << "the Qwen files are not verified";

  EXPECT_FALSE(_modell_da(cfg, {{"backend", "faster-whisper"}, {"model_size", "small"}}, q));
  testing::write_file(model_manager::_models_root() / "ggml-small.bin", "ggml");
  EXPECT_TRUE(_modell_da(cfg, {{"backend", "faster-whisper"}, {"model_size", "small"}}, q));
  EXPECT_TRUE(_modell_da(cfg, {{"backend", "faster-whisper"}, {"model", modell.string()}}, q));
  EXPECT_FALSE(_modell_da(cfg, {{"backend", "faster-whisper"}}, q));

  q.qwen_laufzeit_da = [](const std::string&) -> bool { throw std::runtime_error("kaputt"); };
  verdrahtung::nachbarn::alle().parakeet.ist_bereit = []() -> bool { throw std::runtime_error("kaputt"); };
  EXPECT_FALSE(_modell_da(cfg, {{"backend", "parakeet"}, {"parakeet_bestaetigt", true}}, q));
}

TEST_F(BenchmarkLauf, TheRunningEngineIsMeasuredOnlyWhenIdleLoadedAndIdentical) {
  app_engines::EngineQuellen q;
  q.server_exe_path = [](const std::string&, bool) { return std::string("/s"); };
  const Json mess = {{"backend", "whispercpp"}, {"whispercpp_model", "/m.bin"}, {"cpu_threads", 4}};
  const Json anders = {{"backend", "whispercpp"}, {"whispercpp_model", "/m.bin"}, {"cpu_threads", 6}};
  config::ObjektQuelle mess_cfg(mess), anders_cfg(anders);
  auto engine = std::make_shared<testing::TestEngine>("WhisperCppEngine");
  app_engines::Steuerstand stand{false, false, engine, _engine_identity(mess_cfg, q)};

  EXPECT_EQ(_vorhandene_engine(mess_cfg, stand, q), engine);
  EXPECT_EQ(_vorhandene_engine(anders_cfg, stand, q), nullptr);
  EXPECT_EQ(_vorhandene_engine(mess_cfg, std::nullopt, q), nullptr);
  for (auto [busy, aufnahme] : {std::pair{true, false}, std::pair{false, true}}) {
    app_engines::Steuerstand s = stand;
    s.busy = busy;
    s.aufnahme = aufnahme;
    EXPECT_EQ(_vorhandene_engine(mess_cfg, s, q), nullptr);
  }
  engine->an = false;
  EXPECT_EQ(_vorhandene_engine(mess_cfg, stand, q), nullptr);
}

}  // namespace
}  // namespace quorvel::start
