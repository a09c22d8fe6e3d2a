#include "notes/sprachnotizen/erkennung/whisper_server.h"

#include "data_folders.h"
#include "notes/sprachnotizen/wav.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <future>
#include <sstream>
#include <thread>

namespace quorvel::sprachnotizen::erkennung {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string fehler_von(const std::function<void()>& f) {
  try {
    f();
  } catch (const ErkennungFehler& e) {
    return e.what();
  }
  return "(kein Fehler)";
}

// Waits for a condition the child or a thread brings about; the bound is
// generous because only a fault makes it run out.
bool bis(const std::function<bool()>& bedingung, std::chrono::seconds grenze = 60s) {
  const auto ende = std::chrono::steady_clock::now() + grenze;
  while (!bedingung()) {
    if (std::chrono::steady_clock::now() > ende) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

ServerOptionen mit(const std::function<void(ServerOptionen&)>& aendern) {
  ServerOptionen o;
  aendern(o);
  return o;
}

class NotizWhisperServer : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    fs::create_directories(work());
  }
  fs::path skript(const nlohmann::json& s) {
    const fs::path modell = work() / "modell.bin";
    testing::write_file(modell, s.dump());
    return modell;
  }
  std::unique_ptr<WhisperServer> server(const nlohmann::json& s, ServerOptionen o = {}) {
    if (!o.protokoll) o.protokoll = work() / "logs" / "whisper-haupt.log";
    return std::make_unique<WhisperServer>(QUORVEL_FAKE_WHISPER, skript(s), o);
  }
  // The command lines the fake got, one per start, in no particular order.
  std::vector<std::vector<std::string>> starts() const {
    std::vector<std::vector<std::string>> alle;
    for (const auto& e : fs::directory_iterator(work())) {
      if (e.path().filename().string().find(".args.") == std::string::npos) continue;
      std::vector<std::string> zeilen;
      std::istringstream in(testing::read_file(e.path()));
      for (std::string z; std::getline(in, z);) zeilen.push_back(z);
      alle.push_back(zeilen);
    }
    return alle;
  }
  // The requests the fake got, as it parsed them.
  std::vector<nlohmann::json> anfragen() const {
    std::vector<nlohmann::json> alle;
    for (const auto& e : fs::directory_iterator(work())) {
      if (e.path().filename().string().find(".anfrage.") == std::string::npos) continue;
      std::istringstream in(testing::read_file(e.path()));
      for (std::string z; std::getline(in, z);) alle.push_back(nlohmann::json::parse(z));
    }
    return alle;
  }
  const wav::Audio sekunde = wav::Audio(16000, 0.1f);
};

TEST(NotizServerTeile, ThreadRule) {
  for (auto [cpus, threads] : {std::pair{1u, 1}, {2u, 1}, {3u, 1}, {4u, 2}, {5u, 2}, {16u, 8}, {64u, 8}, {0u, 2}}) {
    EXPECT_EQ(threads_fuer(cpus), threads) << cpus;
  }
}

TEST_F(NotizWhisperServer, CommandLine) {
  WhisperServer s("/opt/w/whisper-server", "/m/ggml.bin", mit([](ServerOptionen& o) { o.sprache = ""; }));
  const auto a = s.argumente(4711, "/abc");
  EXPECT_EQ(a, (std::vector<std::string>{"/opt/w/whisper-server", "-m", "/m/ggml.bin", "--host", "127.0.0.1", "--port",
                                         "4711", "-l", "de", "-t", std::to_string(s.threads()), "--split-on-word",
                                         "--request-path", "/abc"}));
  EXPECT_GE(s.threads(), 1);
}

TEST_F(NotizWhisperServer, MissingFilesAreNamedBeforeAnythingStarts) {
  WhisperServer beide(work() / "fehlt-exe", work() / "fehlt.bin");
  EXPECT_EQ(fehler_von([&] { beide.starten(); }), "whisper-server fehlt: " + (work() / "fehlt-exe").string());
  EXPECT_FALSE(beide.laeuft());
  EXPECT_FALSE(beide.startet());
  WhisperServer modell(QUORVEL_FAKE_WHISPER, work() / "fehlt.bin");
  EXPECT_EQ(modell.dateien_fehlen(), "Modell fehlt: " + (work() / "fehlt.bin").string());
  // A folder is no model file.
  fs::create_directories(work() / "ordner.bin");
  EXPECT_TRUE(WhisperServer(QUORVEL_FAKE_WHISPER, work() / "ordner.bin").dateien_fehlen());
}

TEST_F(NotizWhisperServer, StartsOnceAndRecognises) {
  auto s = server({{"antwort", R"({"text": " Milch kaufen ", "segments": [{"avg_logprob": -0.1}]})"}},
                  mit([](ServerOptionen& o) { o.sprache = "en"; }));
  EXPECT_GE(s->starten(), 0.0);
  EXPECT_TRUE(s->laeuft());
  ASSERT_TRUE(s->pid());
  EXPECT_EQ(s->starten(), 0.0);
  const auto e = s->transkribieren(sekunde, "");
  EXPECT_EQ(e.text, "Milch kaufen");
  EXPECT_NEAR(*e.sicherheit, std::exp(-0.1), 1e-12);
  ASSERT_EQ(starts().size(), 1u);
  const auto args = starts()[0];
  ASSERT_EQ(args.size(), 13u);
  EXPECT_EQ(args[7], "en");
  EXPECT_EQ(args[12].size(), 33u);
  ASSERT_EQ(anfragen().size(), 1u);
  const nlohmann::json a = anfragen()[0];
  EXPECT_EQ(a["felder"], (nlohmann::json{{"response_format", "verbose_json"},
                                          {"no_language_probabilities", "true"},
                                          {"language", "en"},
                                          {"temperature", "0.00"},
                                          {"temperature_inc", "0.20"},
                                          {"beam_size", "5"},
                                          {"split_on_word", "true"}}));
  EXPECT_EQ(a["datei"], (nlohmann::json{{"name", "audio.wav"}, {"typ", "audio/wav"}, {"bytes", 44 + 32000}}));
  EXPECT_TRUE(a["typ"].get<std::string>().starts_with("multipart/form-data; boundary=----quorvel"));
  s->transkribieren(sekunde, "fr");
  ASSERT_EQ(anfragen().size(), 2u);
  EXPECT_TRUE(anfragen()[0]["felder"]["language"] == "fr" || anfragen()[1]["felder"]["language"] == "fr");
  s->stoppen();
  EXPECT_FALSE(s->laeuft());
  EXPECT_FALSE(s->pid());
}

TEST_F(NotizWhisperServer, TooShortAudioStartsNothing) {
  auto s = server({});
  EXPECT_EQ(s->transkribieren(wav::Audio(MIN_SAMPLES - 1, 0.5f), "de"), Erkennung{});
  EXPECT_FALSE(s->laeuft());
  EXPECT_TRUE(starts().empty());
  EXPECT_EQ(s->transkribieren(wav::Audio(MIN_SAMPLES, 0.5f), "de").text, "hallo");
}

TEST_F(NotizWhisperServer, EarlyExitShowsOnlyThisStartsLog) {
  const fs::path log = work() / "logs" / "whisper-haupt.log";
  testing::write_file(log, "alter Lauf\nalter Fehler\n");
  auto s = server({{"zeilen", {"eins", "", "  zwei  ", "drei", "vier"}}, {"exit", 3}});
  EXPECT_EQ(fehler_von([&] { s->starten(); }),
            "whisper-server beendete sich beim Start (Exit-Code 3) · Server: zwei | drei | vier");
  EXPECT_FALSE(s->laeuft());
  auto still = server({{"exit", 4}});
  EXPECT_EQ(fehler_von([&] { still->starten(); }), "whisper-server beendete sich beim Start (Exit-Code 4)");
  auto ohne_log = std::make_unique<WhisperServer>(QUORVEL_FAKE_WHISPER, skript({{"zeilen", {"x"}}, {"exit", 5}}));
  EXPECT_EQ(fehler_von([&] { ohne_log->starten(); }), "whisper-server beendete sich beim Start (Exit-Code 5)");
}

TEST_F(NotizWhisperServer, DeadlineEndsTheChild) {
  auto s = server({{"nie_binden", true}}, mit([](ServerOptionen& o) { o.start_frist_s = 0.0; }));
  EXPECT_EQ(fehler_von([&] { s->starten(); }), "whisper-server nicht rechtzeitig bereit");
  EXPECT_FALSE(s->laeuft());
}

TEST_F(NotizWhisperServer, StopDuringStartCancelsIt) {
  auto s = server({{"nie_binden", true}});
  auto start = std::async(std::launch::async, [&] { return fehler_von([&] { s->starten(); }); });
  ASSERT_TRUE(bis([&] { return starts().size() == 1; }));
  EXPECT_TRUE(s->startet());
  s->stoppen();
  EXPECT_EQ(start.get(), "Start abgebrochen");
  EXPECT_FALSE(s->laeuft());
  EXPECT_FALSE(s->startet());
}

TEST_F(NotizWhisperServer, ConcurrentStartsMakeOneChild) {
  auto s = server({{"vor_bind_ms", 200}});
  auto a = std::async(std::launch::async, [&] { return s->starten(); });
  auto b = std::async(std::launch::async, [&] { return s->starten(); });
  const double da = a.get();
  const double db = b.get();
  EXPECT_TRUE(da == 0.0 || db == 0.0);
  EXPECT_EQ(starts().size(), 1u);
}

TEST_F(NotizWhisperServer, DeadChildIsReplacedOnANewPortAndPrefix) {
  auto s = server({});
  s->starten();
  const int pid = *s->pid();
  ::kill(pid, SIGKILL);
  ASSERT_TRUE(bis([&] { return !s->laeuft(); }));
  EXPECT_FALSE(s->pid());
  EXPECT_GT(s->starten(), 0.0);
  const auto alle = starts();
  ASSERT_EQ(alle.size(), 2u);
  EXPECT_NE(alle[0][12], alle[1][12]);
}

TEST_F(NotizWhisperServer, FailedRequests) {
  auto status = server({{"status", 500}});
  EXPECT_EQ(fehler_von([&] { status->transkribieren(sekunde, "de"); }), "whisper-server: HTTP 500");
  EXPECT_TRUE(status->laeuft());
  status->stoppen();

  auto kaputt = server({{"antwort", "<html>"}});
  EXPECT_EQ(fehler_von([&] { kaputt->transkribieren(sekunde, "de"); }), "kein gültiges JSON");
  kaputt->stoppen();

  auto stirbt = server({{"beenden_bei_anfrage", true}});
  const std::string text = fehler_von([&] { stirbt->transkribieren(sekunde, "de"); });
  EXPECT_TRUE(text.starts_with("whisper-server nicht erreichbar: ")) << text;
  EXPECT_FALSE(stirbt->laeuft());
}

TEST_F(NotizWhisperServer, WarmUpSendsASecondOfSilence) {
  auto s = server({{"status", 503}});
  s->aufwaermen();
  EXPECT_TRUE(s->laeuft());
  // One second of 16-bit samples; its failed answer does not fail the warm-up.
  ASSERT_EQ(anfragen().size(), 1u);
  EXPECT_EQ(anfragen()[0]["datei"]["bytes"], 44 + 32000);
  EXPECT_EQ(anfragen()[0]["felder"]["language"], "de");
}

}  // namespace
}  // namespace quorvel::sprachnotizen::erkennung
