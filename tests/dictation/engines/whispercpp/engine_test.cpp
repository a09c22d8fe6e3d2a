#include "dictation/engines/whispercpp/engine.h"

#include <future>
#include <regex>
#include <thread>

#include "../engine_fixture.h"
#include "../lauscher.h"
#include "../ton.h"
#include "core/atomic_file.h"
#include "dictation/engines/fehlerart.h"
#include "dictation/engines/ladepruefung/ladepruefung.h"
#include "dictation/engines/parakeet/runner.h"
#include "dictation/engines/wav.h"
#include "dictation/engines/whispercpp/programm.h"
#include "dictation/engines/whispercpp/job.h"
#include "dictation/engines/whispercpp/port.h"
#include "platform/process.h"
#include "ci_pflicht.h"

namespace quorvel::whispercpp {
namespace {

using nlohmann::json;
using ladepruefung::VulkanUntauglich;

class EngineLifecycleTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    testing::EngineTest::SetUp();
    engines::set_sprache([] { return std::string("de"); });
  }
  void TearDown() override {
    set_sitzungs_quelle({});
    testing::EngineTest::TearDown();
  }
  std::unique_ptr<WhisperCppEngine> engine(const std::filesystem::path& exe, int port = 0, Optionen o = {}) {
    o.exe = exe.string();
    o.model = (work() / "modell.bin").string();
    o.port = port != 0 ? port : testing::freier_port();
    o.threads = 2;
    return std::make_unique<WhisperCppEngine>(o, Zeiten{1.0, 0.05, 0.05, 1.0});
  }
  void vulkan_build(const std::filesystem::path& exe) {
    // Unreadable as a PE file: the pre-check proves nothing and lets it start.
    atomic_file::replace(exe.parent_path() / "ggml-vulkan.dll", "kein PE");
  }
  void sitzung(std::uint32_t id) {
    set_sitzungs_quelle([id] { return platform::Result<std::uint32_t>::success(id); });
  }
};

TEST_F(EngineLifecycleTest, ConstructionStartsNothingAndFillsTheFields) {
  sitzung(1);
  engines::set_thread_count([]() -> int { throw std::runtime_error("no tuning"); });
  Optionen o;
  o.exe = "/x/whisper-server";
  o.model = "/m/ggml-large.bin";
  o.beam_size = 0;
  WhisperCppEngine e(o);
  EXPECT_EQ(e.port(), 8179);
  EXPECT_EQ(e.threads(), 4);
  EXPECT_EQ(e.beam_size(), 5);
  EXPECT_EQ(e.model_name(), "whisper.cpp (GPU): ggml-large.bin");
  EXPECT_EQ(e.compute_type(), "vulkan");
  EXPECT_FALSE(e.loaded());
  EXPECT_EQ(e.kind_prozess(), nullptr);
  o.port = 9000;
  WhisperCppEngine f(o);
  EXPECT_EQ(f.port(), 9000);
  EXPECT_NE(e.request_path(), f.request_path());
  EXPECT_EQ(e.request_path().size(), 33u);
  engines::set_thread_count([] { return 6; });
  o.port = 0;
  o.language = "auto";
  WhisperCppEngine g(o);
  auto args = g.befehlszeile();
  EXPECT_EQ(std::vector<std::string>(args.end() - 5, args.end()),
            (std::vector<std::string>{"-l", "auto", "-t", "6", "--split-on-word"}));
  EXPECT_EQ(g.inference_url(), "http://127.0.0.1:8179" + g.request_path() + "/inference");
}

TEST_F(EngineLifecycleTest, StartsWaitsForItsOwnChildAndStops) {
  auto exe = fake_ordner({{"start_ms", 150}});
  auto e = engine(exe);
  e->ensure_loaded();
  ASSERT_TRUE(e->loaded());
  auto kind = e->kind_prozess();
  ASSERT_TRUE(kind);
  EXPECT_EQ(pid_datei_lesen(pid_file()), platform::process_identity(kind->pid()).value);
  EXPECT_TRUE(std::filesystem::exists(app() / "whispercpp.log"));
  e->ensure_loaded();  // ready: nothing new
  EXPECT_EQ(e->kind_prozess(), kind);
  int gen = e->neustart_gen();
  e->stop();
  EXPECT_FALSE(e->loaded());
  EXPECT_EQ(e->neustart_gen(), gen + 1);
  EXPECT_TRUE(kind->wait(std::chrono::seconds(2)));
  EXPECT_FALSE(std::filesystem::exists(pid_file()));
  e->stop();
  EXPECT_EQ(e->neustart_gen(), gen + 2);
}

// Files fetched later go into an engine that has not started; a started
// engine keeps the files it runs on.
TEST_F(EngineLifecycleTest, FilesChangeOnlyBeforeTheStart) {
  auto exe = fake_ordner({{"start_ms", 50}});
  auto e = engine(work() / "fehlt" / "whisper-server");
  EXPECT_TRUE(e->set_exe(exe.string()));
  EXPECT_TRUE(e->set_model((work() / "neu.bin").string()));
  EXPECT_EQ(e->exe(), exe.string());
  EXPECT_EQ(e->model_name(), "whisper.cpp (GPU): neu.bin");
  EXPECT_EQ(e->befehlszeile()[1], (work() / "neu.bin").string());
  e->ensure_loaded();
  ASSERT_TRUE(e->loaded());
  EXPECT_FALSE(e->set_exe("/anders/whisper-server"));
  EXPECT_FALSE(e->set_model("/anders.bin"));
  EXPECT_EQ(e->exe(), exe.string());
  EXPECT_EQ(e->model(), (work() / "neu.bin").string());
  e->stop();
}

TEST_F(EngineLifecycleTest, AMeasuringEngineNeverTouchesTheDictationServersRecord) {
  atomic_file::replace(pid_file(), "4242");
  Optionen o;
  o.pid_datei = false;
  auto e = engine(fake_ordner({}), 0, o);
  e->ensure_loaded();
  EXPECT_EQ(testing::lesen(pid_file()), "4242");
  e->stop();
  EXPECT_EQ(testing::lesen(pid_file()), "4242");
}

TEST_F(EngineLifecycleTest, StopOnANeverStartedEngineOnlyRaisesTheGeneration) {
  atomic_file::replace(pid_file(), "4242");  // another engine's server
  auto e = engine(work() / "whisper-server");
  e->stop();
  e->stop();
  EXPECT_EQ(e->neustart_gen(), 2);
  EXPECT_EQ(testing::lesen(pid_file()), "4242");
}

TEST_F(EngineLifecycleTest, AForeignProgramOnThePortMovesTheServerToTheFallback) {
  sitzung(538);  // another window than the port tests', which may run at the same time
  for (int p : {9716, 10716, 11716}) {
    if (port_erreichbar("127.0.0.1", p)) GTEST_SKIP() << "port " << p << " is taken on this machine";
  }
  int port = testing::freier_port();
  testing::Lauscher fremd(port);
  auto e = engine(fake_ordner({}), port);
  e->ensure_loaded();
  EXPECT_EQ(e->port(), 9716);
  auto kind = e->kind_prozess();
  e->stop();
  EXPECT_EQ(e->port(), 9716);
  ASSERT_TRUE(kind->wait(std::chrono::seconds(2)));
  testing::Lauscher a(9716), b(10716), c(11716);
  ASSERT_TRUE(a.ok() && b.ok() && c.ok());
  auto f = engine(fake_ordner({}, "whisper-server", "zwei"), port);
  try {
    f->ensure_loaded();
    FAIL() << "started";
  } catch (const std::runtime_error& fehler) {
    EXPECT_STREQ(fehler.what(), "Kein freier Port für die Spracherkennung");
  }
  EXPECT_EQ(f->kind_prozess(), nullptr);
  EXPECT_EQ(f->port(), port);
}

TEST_F(EngineLifecycleTest, APortAnsweringForAnotherProcessIsNotAccepted) {
  int port = testing::freier_port();
  auto e = engine(fake_ordner({{"start_ms", 400}}), port);
  std::optional<testing::Lauscher> fremd;
  std::thread besetzer([&] {
    while (!e->kind_prozess()) std::this_thread::yield();
    fremd.emplace(port);
  });
  // The child cannot bind and ends; it never counted as ready meanwhile.
  EXPECT_THROW(e->ensure_loaded(), std::runtime_error);
  besetzer.join();
  EXPECT_FALSE(e->loaded());
}

TEST_F(EngineLifecycleTest, LoaderCodesOfAVulkanBuildAreVulkanFailures) {
  auto exe = fake_ordner({{"exit_code", 127}});  // this system's loader failure: STATUS_DLL_NOT_FOUND
  auto e = engine(exe);
  try {
    e->ensure_loaded();
    FAIL();
  } catch (const VulkanUntauglich&) {
    FAIL() << "no Vulkan build";
  } catch (const std::runtime_error& fehler) {
    EXPECT_NE(std::string(fehler.what()).find("Visual C++"), std::string::npos);
  }
  vulkan_build(exe);
  try {
    e->ensure_loaded();
    FAIL();
  } catch (const VulkanUntauglich& fehler) {
    EXPECT_EQ(fehler.fehlt(), std::vector<std::string>{"Ladecode 0xC0000135"});
    EXPECT_EQ(fehler.grund(), "vulkan_lader");
    EXPECT_EQ(fehler.engine_dir(), exe.parent_path().string());
  }
}

TEST_F(EngineLifecycleTest, OnlyThisStartsLogDecidesAVulkanAbort) {
  atomic_file::replace(app() / "whispercpp.log", "ggml_vulkan: error: device lost (earlier run)\n");
  auto exe = fake_ordner({{"exit_code", 1}});
  vulkan_build(exe);
  auto e = engine(exe);
  try {
    e->ensure_loaded();
    FAIL();
  } catch (const VulkanUntauglich&) {
    FAIL() << "an old line decided";
  } catch (const std::runtime_error& fehler) {
    EXPECT_TRUE(std::string(fehler.what()).starts_with("Die Spracherkennung konnte nicht starten."));
  }
  auto f = engine(fake_ordner({{"exit_code", 1}, {"stderr", "ggml_vulkan: Device lost, aborting\n"}}, "whisper-server",
                              "zwei"));
  vulkan_build(work() / "zwei" / "whisper-server");
  try {
    f->ensure_loaded();
    FAIL();
  } catch (const VulkanUntauglich& fehler) {
    EXPECT_EQ(fehler.fehlt(), std::vector<std::string>{"Abbruch im Vulkan-Teil, Code 0x00000001"});
    EXPECT_EQ(fehler.grund(), "vulkan_start");
  }
}

TEST_F(EngineLifecycleTest, AChildThatNeverAnswersIsEndedAtTheDeadline) {
  auto exe = fake_ordner({{"start_ms", 60000}});
  auto e = engine(exe);
  e->set_load_timeout(0.3);
  try {
    e->ensure_loaded();
    FAIL();
  } catch (const std::runtime_error& fehler) {
    EXPECT_STREQ(fehler.what(), "Die Spracherkennung ist nicht rechtzeitig bereit.");
  }
  EXPECT_EQ(e->kind_prozess(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(pid_file()));
  vulkan_build(exe);
  engines::set_sprache([] { return std::string("en"); });
  try {
    e->ensure_loaded();
    FAIL();
  } catch (const VulkanUntauglich& fehler) {
    EXPECT_EQ(fehler.fehlt(), std::vector<std::string>{"nicht rechtzeitig bereit"});
    EXPECT_EQ(fehler.grund(), "vulkan_start");
    EXPECT_STREQ(fehler.what(), "The graphics card can't be used for speech recognition. Quorvel uses the processor "
                                "instead.");
  }
}

TEST_F(EngineLifecycleTest, AStopEndsAStartInProgressInsteadOfWaitingItOut) {
  auto e = engine(fake_ordner({{"start_ms", 60000}}));
  auto start = std::async(std::launch::async, [&] { e->ensure_loaded(); });
  while (!e->kind_prozess()) std::this_thread::yield();
  auto kind = e->kind_prozess();
  e->stop(std::chrono::seconds(30));
  EXPECT_THROW(start.get(), std::runtime_error);
  EXPECT_TRUE(kind->wait(std::chrono::seconds(2)));
  EXPECT_FALSE(e->loaded());
  EXPECT_FALSE(std::filesystem::exists(pid_file()));
}

TEST_F(EngineLifecycleTest, StartErrorsBeforeTheChild) {
  auto fehlt = engine(work() / "nirgends" / "whisper-server");
  EXPECT_THROW(fehlt->ensure_loaded(), engines::DateiFehlt);
  engines::set_speicher_abwarten([](const std::filesystem::path&, std::string_view schritt) {
    EXPECT_EQ(schritt, "hoermodell");
    throw std::runtime_error("A-106");
  });
  auto knapp = engine(fake_ordner({}));
  EXPECT_THROW(knapp->ensure_loaded(), std::runtime_error);
  EXPECT_EQ(knapp->kind_prozess(), nullptr);
  EXPECT_FALSE(knapp->loaded());
}

}  // namespace
}  // namespace quorvel::whispercpp

namespace quorvel::whispercpp {
namespace {

// The whole road against the real whisper-server built by
// tools/build-engines.sh, with the random-weight test model: the text is
// meaningless, the plumbing is what is proved.
class EchterServerTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    testing::EngineTest::SetUp();
    if (!std::filesystem::exists(testing::echter_server("whisper-server"))) {
      QUORVEL_SKIP_OR_FAIL_IN_CI("no real whisper-server: run tools/build-engines.sh");
    }
    ordner_ = work() / "Engine mit Leerzeichen";
    std::filesystem::create_directories(ordner_);
    std::filesystem::copy_file(testing::echter_server("whisper-server"), ordner_ / "whisper-server");
    modell_ = work() / "Modelle für Tests" / "ggml tiny zufällig.bin";
    std::filesystem::create_directories(modell_.parent_path());
    std::filesystem::copy_file(testing::test_modell(), modell_);
  }
  std::unique_ptr<WhisperCppEngine> engine(const std::filesystem::path& modell, const std::string& sprache = "auto") {
    Optionen o;
    o.exe = (ordner_ / "whisper-server").string();
    o.model = modell.string();
    o.language = sprache;
    o.port = testing::freier_port();
    o.threads = 2;
    return std::make_unique<WhisperCppEngine>(o, Zeiten{5.0, 0.05, 0.05, 2.0});
  }
  std::filesystem::path ordner_, modell_;
};

TEST_F(EchterServerTest, StartRequestAnswerSegmentsAndStop) {
  const bool onnx_vorher = parakeet::onnx_umgebung_da();
  auto e = engine(modell_);
  auto audio = testing::ton(1.5, 0.2, 1.3);
  auto ergebnis = e->transcribe_segmente(audio);
  ASSERT_TRUE(e->loaded());
  ASSERT_TRUE(ergebnis.segmente) << "verbose_json carries segments";
  for (const auto& s : *ergebnis.segmente) EXPECT_LE(s.start, s.end);
  ASSERT_TRUE(ergebnis.language);
  EXPECT_FALSE(ergebnis.language->empty()) << "auto yields the detected language's code";
  EXPECT_LE(ergebnis.language->size(), 3u);
  auto kind = e->kind_prozess();
  e->stop();
  EXPECT_TRUE(kind->wait(std::chrono::seconds(5)));
  EXPECT_FALSE(std::filesystem::exists(pid_file()));
  EXPECT_EQ(parakeet::onnx_umgebung_da(), onnx_vorher) << "a whisper.cpp start brings no ONNX Runtime up";
}

// The secret request path reaches the server through its environment,
// never its command line, which every process on the machine can read; a
// request that does not know this engine's path is not served.
TEST_F(EchterServerTest, OnlyRequestsUnderThisEnginesSecretPathAreServedAndThePathIsNotOnTheCommandLine) {
  auto e = engine(modell_, "de");
  e->ensure_loaded();
  const std::string pfad = e->request_path();
  ASSERT_EQ(pfad.size(), 33u);
  const std::string kind = "/proc/" + std::to_string(e->kind_prozess()->pid());
  EXPECT_EQ(testing::lesen(kind + "/cmdline").find(pfad.substr(1)), std::string::npos);
  EXPECT_NE(testing::lesen(kind + "/environ").find(std::string(PFAD_VARIABLE) + "=" + pfad), std::string::npos);
  const std::string basis = "http://127.0.0.1:" + std::to_string(e->port());
  const std::string wav = engines::to_wav_bytes(testing::ton(1.0));
  auto senden = [&](const std::string& vorsatz) {
    return http::post_formular(basis + vorsatz + "/inference", {{"response_format", "json"}},
                               {"file", "audio.wav", "audio/wav", wav}, 60.0)
        .status;
  };
  for (const std::string& falsch : std::vector<std::string>{"", "/0123456789abcdef0123456789abcdef", pfad + "x"}) {
    EXPECT_EQ(senden(falsch), 404) << falsch;
  }
  EXPECT_EQ(senden(pfad), 200);
  e->stop();
  auto zweite = engine(modell_, "de");
  EXPECT_NE(zweite->request_path(), pfad) << "each engine draws its own";
}

TEST_F(EchterServerTest, AKilledServerIsRestartedByTheNextRequest) {
  auto e = engine(modell_, "de");
  e->ensure_loaded();
  auto kind = e->kind_prozess();
  kind->kill();
  ASSERT_TRUE(kind->wait(std::chrono::seconds(5)));
  auto [text, sprache] = e->transcribe(testing::ton(1.0));
  EXPECT_EQ(e->letzter_code(), "A-201");
  EXPECT_NE(e->kind_prozess(), kind);
  EXPECT_NE(app_log().find("[A-201] whispercpp: Server gestorben (Beendigungscode 137), neu gestartet"),
            std::string::npos);
}

TEST_F(EchterServerTest, AServerLeftByACrashIsEndedAtTheNextStart) {
  auto e = engine(modell_);
  e->ensure_loaded();
  auto kind = e->kind_prozess();
  cleanup_orphans(std::chrono::seconds(3));
  EXPECT_TRUE(kind->wait(std::chrono::seconds(5)));
  EXPECT_FALSE(std::filesystem::exists(pid_file()));
}

TEST_F(EchterServerTest, AMissingOrTruncatedModelIsAFailedStart) {
  auto abgeschnitten = work() / "kaputt.bin";
  std::ifstream in(modell_, std::ios::binary);
  std::string teil(std::filesystem::file_size(modell_) / 2, '\0');
  in.read(teil.data(), static_cast<std::streamsize>(teil.size()));
  atomic_file::replace(abgeschnitten, teil);
  for (const auto& modell : {work() / "fehlt.bin", abgeschnitten}) {
    auto e = engine(modell);
    try {
      e->ensure_loaded();
      FAIL() << modell;
    } catch (const std::runtime_error& fehler) {
      EXPECT_TRUE(std::string(fehler.what()).starts_with("Die Spracherkennung konnte nicht starten.")) << fehler.what();
    }
    EXPECT_FALSE(e->loaded());
  }
}

}  // namespace
}  // namespace quorvel::whispercpp
