#include "dictation/engines/qwen_engine/engine.h"

#include <algorithm>
#include <future>
#include <regex>
#include <thread>

#include "../engine_fixture.h"
#include "../ton.h"
#include "test_files.h"
#include "core/atomic_file.h"
#include "dictation/engines/fehlerart.h"
#include "core/http_client.h"
#include "dictation/engines/ladepruefung/ladepruefung.h"
#include "dictation/engines/qwen_engine/pid.h"
#include "dictation/engines/whispercpp/job.h"
#include "platform/child_process.h"
#include "platform/process.h"
#include "ci_pflicht.h"

namespace quorvel::qwen_engine {
namespace {

using nlohmann::json;
using ladepruefung::VulkanUntauglich;

class QwenTest : public testing::EngineTest {
 protected:
  void TearDown() override {
    for (auto& k : kinder_) {
      k->kill();
      k->wait(std::chrono::seconds(5));
    }
    testing::EngineTest::TearDown();
  }
  std::unique_ptr<QwenEngine> engine(const json& verhalten, const std::string& variante = "cpu",
                                     std::set<std::string> extra = {}, double bereit_s = 20.0) {
    exe_ = fake_ordner(verhalten, "llama-server", "qwen" + std::to_string(++n_));
    return engine_fuer(exe_, variante, std::move(extra), bereit_s);
  }
  std::unique_ptr<QwenEngine> engine_fuer(const std::filesystem::path& exe, const std::string& variante,
                                          std::set<std::string> extra = {}, double bereit_s = 20.0) {
    atomic_file::replace(exe.parent_path() / "qwen.gguf", "m");
    atomic_file::replace(exe.parent_path() / "mmproj.gguf", "p");
    Optionen o;
    o.exe = exe.string();
    o.model = (exe.parent_path() / "qwen.gguf").string();
    o.mmproj = (exe.parent_path() / "mmproj.gguf").string();
    o.variant = variante;
    o.threads = 0;
    o.experimental_languages = std::move(extra);
    return std::make_unique<QwenEngine>(o, Zeiten{bereit_s, 2.0, 0.05, 30.0, 2.0});
  }
  std::filesystem::path exe_;
  int n_ = 0;
  std::vector<std::shared_ptr<platform::Child>> kinder_;
};

TEST_F(QwenTest, OnlyReleasedLanguagesAreAccepted) {
  auto e = engine({});
  EXPECT_EQ(e->threads(), 1);
  EXPECT_EQ(e->sprachcode(std::nullopt), "en");
  EXPECT_EQ(e->sprachcode("en-GB"), "en");
  EXPECT_EQ(e->sprachcode("EN"), "en");
  for (std::string code : {"de", "auto", "fr", "th"}) {
    try {
      e->sprachcode(code);
      FAIL() << code;
    } catch (const std::invalid_argument& fehler) {
      EXPECT_STREQ(fehler.what(), "Qwen ist in Quorvel nur für Englisch freigegeben");
    }
  }
  auto thai = engine({}, "cpu", {"th", "fr"});
  EXPECT_EQ(thai->sprachcode("th"), "th");
  EXPECT_THROW(thai->sprachcode("fr"), std::invalid_argument);
  EXPECT_EQ(QwenEngine::anweisung("th", std::nullopt), "Transcribe the following audio exactly in Thai.");
}

TEST_F(QwenTest, EmptyAudioStartsNothingButTheLanguageCheckComesFirst) {
  auto e = engine({});
  auto r = e->transcribe_segmente({});
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(r.language, "en");
  EXPECT_FALSE(r.segmente);
  EXPECT_FALSE(e->loaded());
  recogniser::Aufruf de;
  de.language = "de";
  EXPECT_THROW(e->transcribe({}, de), std::invalid_argument);
}

TEST_F(QwenTest, InstructionHintsAndTheLanguageMarker) {
  EXPECT_EQ(QwenEngine::anweisung("en", "   \n"), "Transcribe the following audio exactly in English.");
  auto a = QwenEngine::anweisung("en", " " + std::string(1000, 'x') + " ");
  EXPECT_EQ(a, "Transcribe the following audio exactly in English. Spelling hints, only when spoken: " +
                   std::string(800, 'x'));
  EXPECT_EQ(QwenEngine::ohne_marker("LANGUAGE English<asr_text>  A sentence."), "A sentence.");
  EXPECT_EQ(QwenEngine::ohne_marker("A sentence."), "A sentence.");
  EXPECT_EQ(QwenEngine::ohne_marker("Say language English<asr_text> x"), "Say language English<asr_text> x");
}

TEST_F(QwenTest, CommandLineByVariant) {
  auto cpu = engine({});
  auto args = cpu->befehlszeile(4321);
  ASSERT_EQ(args.size(), 15u);
  EXPECT_EQ(std::vector<std::string>(args.begin() + 5, args.end()),
            (std::vector<std::string>{"--host", "127.0.0.1", "--port", "4321", "--ctx-size", "4096", "--threads", "1",
                                      "--n-gpu-layers", "0"}));
  auto gpu = engine({}, "vulkan")->befehlszeile(1);
  EXPECT_EQ(gpu.back(), "99");
}

// The key of each engine reaches its server through the environment, which
// only this user can read, never through the command line, which every local
// user can; the server answers only requests that carry it.
TEST_F(QwenTest, TheServerServesOnlyRequestsWithTheEnginesKeyAndTheKeyIsOffTheCommandLine) {
  auto e = engine({});
  EXPECT_EQ(e->transcribe(testing::ton(0.5)).first, "hallo welt");
  const auto kind = [] { return std::to_string(json::parse(testing::read_file(pid_file())).at("pid").get<int>()); };
  const std::string pid = kind();
  std::string kommandozeile = testing::read_file("/proc/" + pid + "/cmdline");
  std::replace(kommandozeile.begin(), kommandozeile.end(), '\0', ' ');
  EXPECT_NE(kommandozeile.find("--port"), std::string::npos) << kommandozeile;
  EXPECT_EQ(kommandozeile.find("--api-key"), std::string::npos) << kommandozeile;
  EXPECT_FALSE(std::regex_search(kommandozeile, std::regex("[0-9a-f]{32}"))) << kommandozeile;
  const std::string umgebung = testing::read_file("/proc/" + pid + "/environ");
  std::smatch treffer;
  const std::string variable = std::string(API_KEY_VARIABLE) + "=";
  ASSERT_TRUE(std::regex_search(umgebung, treffer, std::regex(variable + "([0-9a-f]{32})")));
  const std::string schluessel = treffer[1];

  const std::string url = "http://127.0.0.1:" + std::to_string(e->port()) + "/v1/audio/transcriptions";
  for (std::string falsch : {std::string(), std::string("0123456789abcdef0123456789abcdef")}) {
    EXPECT_EQ(http::post(url, "x", "text/plain", 5.0, falsch).status, 401) << falsch;
  }
  EXPECT_NE(http::post(url, "x", "text/plain", 5.0, schluessel).status, 401);
  EXPECT_EQ(app_log().find(schluessel), std::string::npos);
  auto zweite = engine({});
  EXPECT_EQ(zweite->transcribe(testing::ton(0.5)).first, "hallo welt");
  const std::string zweite_umgebung = testing::read_file("/proc/" + kind() + "/environ");
  EXPECT_EQ(zweite_umgebung.find(variable + schluessel), std::string::npos) << "every engine has a key of its own";
}

TEST_F(QwenTest, AProgramThatTookThePortFirstNeverGetsTheAudio) {
  auto e = engine({{"start_ms", 60000}}, "cpu", {}, 3.0);  // our child would bind only much later
  auto fremd_exe = fake_ordner({{"text", "fremd"}}, "llama-server", "fremd");
  auto text = std::async(std::launch::async, [&] { return e->transcribe(testing::ton(0.5)).first; });
  while (e->port() == 0 && text.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    std::this_thread::yield();
  }
  auto fremd = platform::start_child({fremd_exe, {"--port", std::to_string(e->port())}, {}, nullptr, true, false, true});
  ASSERT_TRUE(fremd.ok()) << fremd.error_text;
  kinder_.push_back(fremd.value);
  try {
    const std::string antwort = text.get();
    ADD_FAILURE() << "answered: " << antwort;
  } catch (const std::system_error& fehler) {
    EXPECT_EQ(fehler.code(), std::errc::timed_out);
  }
  EXPECT_TRUE(anfragen(fremd_exe).empty());
  EXPECT_FALSE(e->loaded());
}

TEST_F(QwenTest, ARequestThroughTheServerAfterItsHealthTurnsGreen) {
  auto e = engine({{"health_503_ms", 300}, {"text", "  LANGUAGE English<asr_text> Hello there. "}});
  recogniser::Aufruf a;
  a.initial_prompt = "Quorvel";
  auto r = e->transcribe_segmente(testing::ton(1.0), a);
  EXPECT_EQ(r.text, "Hello there.");
  EXPECT_EQ(r.language, "en");
  EXPECT_FALSE(r.segmente);
  EXPECT_TRUE(e->loaded());
  auto f = anfragen(exe_);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0]["model"], "qwen3-asr");
  EXPECT_EQ(f[0]["language"], "en");
  EXPECT_EQ(f[0]["response_format"], "json");
  EXPECT_EQ(f[0]["temperature"], "0");
  EXPECT_EQ(f[0]["prompt"], "Transcribe the following audio exactly in English. Spelling hints, only when spoken: Quorvel");
  EXPECT_EQ(f[0]["file"], 44 + 2 * 16000);
  // In the kill-on-close job and recorded, so it never outlives a crash.
  auto eintrag = whispercpp::pid_datei_lesen(pid_file());
  ASSERT_TRUE(eintrag);
  EXPECT_EQ(eintrag, platform::process_identity(eintrag->pid).value);
  EXPECT_TRUE(platform::dies_with_this_process(eintrag->pid));
  int port = e->port();
  e->stop();
  EXPECT_FALSE(e->loaded());
  EXPECT_EQ(e->port(), 0);
  EXPECT_NE(port, 0);
  EXPECT_FALSE(std::filesystem::exists(pid_file()));
}

TEST_F(QwenTest, AnswersThatAreNoTranscript) {
  auto e = engine({{"ablauf", {"error_body", "text", "500", "ok"}}, {"text", nullptr}});
  auto audio = testing::ton(0.5);
  EXPECT_THROW(e->transcribe(audio), std::runtime_error);
  EXPECT_THROW(e->transcribe(audio), std::runtime_error);
  EXPECT_THROW(e->transcribe(audio), http::HttpFehler);
  EXPECT_EQ(e->transcribe(audio).first, "");
  EXPECT_TRUE(e->loaded());
}

TEST_F(QwenTest, AServerThatDiedIsReplacedOnANewPort) {
  auto e = engine({{"ablauf", {"die", "ok"}}});
  auto audio = testing::ton(0.5);
  EXPECT_THROW(e->transcribe(audio), http::Verbindungsfehler);
  for (int i = 0; i < 200 && e->loaded(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(e->loaded());
  int alt = e->port();
  EXPECT_EQ(e->transcribe(audio).first, "hallo welt");
  EXPECT_NE(e->port(), alt);
}

TEST_F(QwenTest, StartFailuresByVariant) {
  auto cpu = engine({{"exit_code", 1}});
  try {
    cpu->ensure_loaded();
    FAIL();
  } catch (const VulkanUntauglich&) {
    FAIL() << "processor variant";
  } catch (const std::runtime_error& fehler) {
    EXPECT_STREQ(fehler.what(), "Qwen-Laufzeit endete beim Start (1)");
  }
  EXPECT_FALSE(cpu->loaded());
  auto gpu = engine({{"exit_code", 1}}, "vulkan");
  try {
    gpu->ensure_loaded();
    FAIL();
  } catch (const VulkanUntauglich& fehler) {
    EXPECT_EQ(fehler.fehlt(), std::vector<std::string>{"Qwen-Start endete (1)"});
    EXPECT_EQ(fehler.grund(), "vulkan_start");
  }
  auto langsam = engine({{"health_503_ms", 60000}}, "cpu", {}, 0.3);
  try {
    langsam->ensure_loaded();
    FAIL();
  } catch (const std::system_error& fehler) {
    EXPECT_EQ(fehler.code(), std::errc::timed_out);
  }
  EXPECT_FALSE(langsam->loaded());
  auto langsam_gpu = engine({{"health_503_ms", 60000}}, "vulkan", {}, 0.3);
  try {
    langsam_gpu->ensure_loaded();
    FAIL();
  } catch (const VulkanUntauglich& fehler) {
    EXPECT_EQ(fehler.fehlt(), std::vector<std::string>{"Qwen nicht rechtzeitig bereit"});
  }
}

TEST_F(QwenTest, MissingFilesAreNamed) {
  auto e = engine({});
  std::filesystem::remove(exe_.parent_path() / "mmproj.gguf");
  try {
    e->ensure_loaded();
    FAIL();
  } catch (const engines::DateiFehlt& fehler) {
    EXPECT_EQ(std::string(fehler.what()), (exe_.parent_path() / "mmproj.gguf").string());
  }
  e->stop();
  EXPECT_EQ(e->port(), 0);
}

TEST_F(QwenTest, TheRealServerEndsItsStartOnFilesItCannotLoad) {
  auto echt = testing::echter_server("llama-server");
  if (!std::filesystem::exists(echt)) QUORVEL_SKIP_OR_FAIL_IN_CI("no real llama-server: run tools/build-engines.sh");
  auto ordner = work() / "llama";
  std::filesystem::create_directories(ordner);
  std::filesystem::copy_file(echt, ordner / "llama-server");
  auto e = engine_fuer(ordner / "llama-server", "cpu");
  try {
    e->ensure_loaded();
    FAIL();
  } catch (const std::runtime_error& fehler) {
    EXPECT_STREQ(fehler.what(), "Qwen-Laufzeit endete beim Start (1)");
  }
}

}  // namespace
}  // namespace quorvel::qwen_engine
