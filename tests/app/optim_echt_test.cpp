// The whole measurement of this PC on real recognisers with the generated
// random-weight model: the real whisper.cpp server and the library's own
// processor engine each load once, measure the benchmark recording, are
// stopped afterwards and leave no child process behind.
#include <gtest/gtest.h>

#include <random>

#include "../dictation/engines/engine_fixture.h"
#include "app/engines/benchmark_lauf.h"
#include "app_test_support.h"
#include "core/wav.h"
#include "data_folders.h"
#include "dictation/engines/cpu_engine/transcriber.h"
#include "dictation/engines/whispercpp/engine.h"
#include "models/optimizer.h"
#include "models/optimizer/jetzt.h"
#include "platform/process_tree.h"
#include "test_files.h"
#include "warten.h"
#include "ci_pflicht.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// The real engine, with what the run did to it counted.
class Gezaehlt final : public recogniser::Recogniser {
 public:
  struct Zaehler {
    int ladungen = 0, stopps = 0, aufrufe = 0;
  };
  Gezaehlt(std::unique_ptr<recogniser::Recogniser> echt, Zaehler& z) : echt_(std::move(echt)), z_(z) {}
  std::string kind() const override { return echt_->kind(); }
  bool loaded() const override { return echt_->loaded(); }
  void ensure_loaded() override {
    ++z_.ladungen;
    echt_->ensure_loaded();
  }
  std::pair<std::string, std::optional<std::string>> transcribe(std::span<const float> audio,
                                                                const recogniser::Aufruf& a) override {
    ++z_.aufrufe;
    return echt_->transcribe(audio, a);
  }
  void stop() override {
    ++z_.stopps;
    echt_->stop();
  }
  void set_load_timeout(double s) override { echt_->set_load_timeout(s); }

 private:
  std::unique_ptr<recogniser::Recogniser> echt_;
  Zaehler& z_;
};

// The whisper.cpp servers this test process runs right now.
int server_kinder() {
  const auto ich = platform::open_process_handle(0);
  if (!ich.ok()) return -1;
  const auto kinder = platform::process_descendants(ich.value);
  if (!kinder.ok()) return -1;
  int n = 0;
  for (const auto& kind : kinder.value) {
    const auto name = platform::process_name(kind);
    if (name.ok() && name.value.find("whisper-server") != std::string::npos) ++n;
  }
  return n;
}

class OptimEcht : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    testing::katalog_laden();
    // Three seconds of soft noise after half a second of silence.
    std::mt19937 zufall(7);
    std::normal_distribution<float> n(0.0f, 0.2f);
    std::vector<float> ton(3 * 16000);
    for (std::size_t i = 8000; i < ton.size(); ++i) ton[i] = n(zufall);
    fs::create_directories(work());
    testing::write_file(work() / "bench.wav", wav::pcm16(ton, 16000));
    optimizer::set_bench_wav_for_tests(work() / "bench.wav");
  }
  void TearDown() override {
    optimizer::set_bench_wav_for_tests({});
    DataFolderTest::TearDown();
  }
  optimizer::JetztOptionen optionen(std::function<std::unique_ptr<recogniser::Recogniser>()> bauen) {
    optimizer::JetztOptionen o;
    o.build_engine = [this, bauen](const Json& base) -> std::unique_ptr<recogniser::Recogniser> {
      gebaut.push_back(base);
      return std::make_unique<Gezaehlt>(bauen(), zaehler);
    };
    o.load_wav = app_engines::_load_bench_wav;
    o.progress = [this](const std::string& phase, int) {
      phasen.push_back(phase);
      if (phase == "measure") server_beim_messen = server_kinder();
    };
    o.modell_da = [](const Json&) { return true; };
    o.profil = [] {
      return optimizer::MachineProfile{.gpu_vendor = "none", .gpu_engine = "cpu", .vram_gb = 0.0, .ram_gb = 16.0,
                                       .phys_cores = 2, .logical_cores = 4, .gpu_sicher = true};
    };
    o.cpu_frei = [] { return true; };
    o.server_laeuft = [] { return false; };
    o.dictionary_data = dictionary::Record{{"words", {"Quorvel"}}};
    return o;
  }

  std::vector<Json> gebaut;
  Gezaehlt::Zaehler zaehler;
  std::vector<std::string> phasen;
  int server_beim_messen = -1;
};

TEST_F(OptimEcht, TheRealServerAndTheLibraryEngineEachMeasureOnceAndEndStopped) {
  const fs::path server = testing::echter_server("whisper-server");
  if (!fs::exists(server)) QUORVEL_SKIP_OR_FAIL_IN_CI("no real whisper-server: run tools/build-engines.sh");
  const std::string modell = testing::test_modell().string();
  struct Fall {
    const char* backend;
    std::function<std::unique_ptr<recogniser::Recogniser>()> bauen;
    int server;  // servers running while measuring
  };
  const std::vector<Fall> faelle = {
      {"whispercpp",
       [&] {
         whispercpp::Optionen o;
         o.exe = server.string();
         o.model = modell;
         o.port = testing::freier_port();
         o.threads = 2;
         o.beam_size = 1;
         o.pid_datei = false;
         return std::make_unique<whispercpp::WhisperCppEngine>(o, whispercpp::Zeiten{5.0, 0.05, 0.05, 2.0});
       },
       1},
      {"faster-whisper",
       [&] {
         return std::make_unique<transcriber::WhisperEngine>(
             transcriber::WhisperArgs{.model = modell, .cpu_threads = 2, .beam_size = 1});
       },
       0},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.backend);
    gebaut.clear();
    zaehler = {};
    phasen.clear();
    server_beim_messen = -1;
    Json cfg = {{"backend", fall.backend}, {"language", "de"}, {"model", modell},
                {"whispercpp_model", modell}, {"beam_size", 1}, {"cpu_threads", 2}};
    const Json patch = optimizer::optimize_now(cfg, optionen(fall.bauen));

    EXPECT_EQ(phasen, (std::vector<std::string>{"profile", "recommend", "load", "measure", "done"}));
    ASSERT_EQ(gebaut.size(), 1u) << "one model instance";
    EXPECT_EQ(gebaut[0]["backend"], fall.backend);
    EXPECT_EQ(server_beim_messen, fall.server);
    EXPECT_EQ(zaehler.ladungen, 1);
    EXPECT_GE(zaehler.aufrufe, 2) << "warm-up and at least one measured pass";
    EXPECT_EQ(zaehler.stopps, 1) << "its own engine is stopped";
    EXPECT_TRUE(testing::warte_bis([] { return server_kinder() == 0; })) << "no server outlives the run";

    // A random-weight model on a loaded machine is fast, slow or uneven,
    // never a failure.
    const std::string status = patch.value("bench_status", "");
    const bool traegt = status == "ok" || status == "unruhig" || status == "partial";
    EXPECT_TRUE(traegt || status == "unplausibel") << status;
    EXPECT_EQ(cfg["bench_status"], status);
    EXPECT_EQ(cfg["measured_rtf"], 0.0);
    if (traegt) {
      EXPECT_GT(cfg.value("t_fenster_s", 0.0), 0.0);
      EXPECT_GT(cfg.value("t_laden_s", 0.0), 0.0);
      EXPECT_NE(cfg.value("asr_measurement_key", ""), "");
    } else {
      EXPECT_FALSE(cfg.contains("t_fenster_s")) << "an implausible run shows no number";
    }
  }
}

}  // namespace
}  // namespace quorvel::start
