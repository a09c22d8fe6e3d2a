#include <future>
#include <locale>
#include <thread>

#include "../engine_fixture.h"
#include "../ton.h"
#include "dictation/engines/wav.h"
#include "dictation/engines/whispercpp/auswertung.h"
#include "dictation/engines/whispercpp/engine.h"
#include "dictation/engines/whispercpp/job.h"
#include "dictation/engines/whispercpp/port.h"

namespace quorvel::whispercpp {
namespace {

using nlohmann::json;

class AnfragenTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    testing::EngineTest::SetUp();
    engines::set_fehlermelder(
        [this](const std::string& kennung, const std::vector<engines::Meldewert>& werte) {
          std::lock_guard lock(mutex_);
          meldungen_.push_back(kennung);
          for (const auto& w : werte) meldewerte_[w.name] = w.wert;
        },
        [this](const std::string& code, const std::string& kennung, const std::string& schluessel) {
          std::lock_guard lock(mutex_);
          hinweise_.push_back(code + " " + kennung + " " + schluessel);
        });
  }
  void TearDown() override {
    set_sitzungs_quelle({});
    testing::EngineTest::TearDown();
  }
  std::unique_ptr<WhisperCppEngine> engine(const json& verhalten, Optionen o = {}, double frist = 30.0) {
    exe_ = fake_ordner(verhalten, "whisper-server", "engine" + std::to_string(++engines_));
    o.exe = exe_.string();
    o.model = (work() / "modell.bin").string();
    o.port = testing::freier_port();
    o.threads = 2;
    Zeiten z{1.5, 0.05, 0.05, 1.0};
    z.frist = [frist](double) { return frist; };
    return std::make_unique<WhisperCppEngine>(o, z);
  }
  std::vector<json> felder() const { return anfragen(exe_); }

  std::filesystem::path exe_;
  int engines_ = 0;
  std::mutex mutex_;
  std::vector<std::string> meldungen_, hinweise_;
  std::map<std::string, double> meldewerte_;
};

// A locale whose decimal mark is a comma, as a German system has it.
struct Komma : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

TEST_F(AnfragenTest, FormFieldsAreWrittenIndependentlyOfTheLocale) {
  const auto vorher = std::locale::global(std::locale(std::locale::classic(), new Komma));
  struct Zurueck {
    std::locale l;
    ~Zurueck() { std::locale::global(l); }
  } zurueck{vorher};
  Optionen o;
  o.language = "";
  auto e = engine({{"text", " hallo "}}, o);
  auto audio = testing::ton(1.0);
  recogniser::Aufruf a;
  a.temperature = 0.2;
  a.beam_size = 3;
  a.initial_prompt = "Quorvel";
  a.language = "en";
  auto [text, sprache] = e->transcribe(audio, a);
  EXPECT_EQ(text, "hallo");
  EXPECT_EQ(sprache, "de");  // what the server detected
  e->transcribe(audio, recogniser::Aufruf{std::nullopt, "", true, 0, 1.0, std::nullopt});
  auto f = felder();
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0]["temperature"], "0.20");
  EXPECT_EQ(f[0]["beam_size"], "3");
  EXPECT_EQ(f[0]["prompt"], "Quorvel");
  EXPECT_EQ(f[0]["language"], "en");
  EXPECT_EQ(f[0]["response_format"], "verbose_json");
  EXPECT_EQ(f[0]["no_language_probabilities"], "true");
  EXPECT_EQ(f[0]["entropy_thold"], "2.40");
  EXPECT_EQ(f[0]["temperature_inc"], "0.20");
  EXPECT_EQ(f[0]["split_on_word"], "true");
  EXPECT_EQ(f[0]["file"], 44 + 2 * 16000);
  EXPECT_EQ(f[0]["_pfad"], e->request_path() + "/inference");
  EXPECT_FALSE(f[0].contains("audio_ctx"));
  EXPECT_EQ(f[1]["temperature"], "1.00");
  EXPECT_EQ(f[1]["beam_size"], "5");
  EXPECT_EQ(f[1]["language"], "de");
  EXPECT_FALSE(f[1].contains("prompt"));
}

TEST_F(AnfragenTest, EmptyAudioStartsTheServerButSendsNothing) {
  Optionen o;
  o.language = "";
  auto e = engine({}, o);
  auto leer = e->transcribe_segmente({});
  EXPECT_TRUE(e->loaded());
  EXPECT_EQ(leer.text, "");
  EXPECT_EQ(leer.language, std::nullopt);
  ASSERT_TRUE(leer.segmente);
  EXPECT_TRUE(leer.segmente->empty());
  recogniser::Aufruf a;
  a.language = "fr";
  EXPECT_EQ(e->transcribe({}, a).second, "fr");
  EXPECT_TRUE(felder().empty());
}

TEST_F(AnfragenTest, SegmentTimesReturnToTheCallersAxisAfterTheTrim) {
  auto e = engine({{"segments", json::array({{{"start", 0.0}, {"end", 0.5}, {"text", " ja"}}})}});
  auto audio = testing::ton(3.0, 1.0, 2.0);  // one second of leading silence
  auto mit = e->transcribe_segmente(audio);
  ASSERT_TRUE(mit.segmente);
  EXPECT_DOUBLE_EQ((*mit.segmente)[0].start, (33 - 6) * 480 / 16000.0);  // frame 33 holds the first sound
  recogniser::Aufruf ohne_vad;
  ohne_vad.vad = false;
  auto ohne = e->transcribe_segmente(audio, ohne_vad);
  EXPECT_DOUBLE_EQ((*ohne.segmente)[0].start, 0.0);
  EXPECT_EQ(felder()[1]["file"], 44 + 2 * 48000);
}

TEST_F(AnfragenTest, ServerFailuresThatAreNoConnectionErrorsAreNotRetried) {
  auto e = engine({{"ablauf", {"500", "error_body", "text"}}});
  auto audio = testing::ton(1.0);
  EXPECT_THROW(e->transcribe(audio), http::HttpFehler);
  EXPECT_THROW(e->transcribe(audio), Serverfehler);
  EXPECT_EQ(e->transcribe(audio).first, "kein JSON, nur Text");
  EXPECT_EQ(felder().size(), 3u);
  EXPECT_EQ(e->letzter_code(), "");
  EXPECT_TRUE(meldungen_.empty());
}

TEST_F(AnfragenTest, AServerThatDiesDuringARequestIsRestartedOnce) {
  auto e = engine({{"ablauf", {"die", "ok"}}, {"text", "gerettet"}});
  auto alt = (e->ensure_loaded(), e->kind_prozess());
  EXPECT_EQ(e->transcribe(testing::ton(1.0)).first, "gerettet");
  EXPECT_NE(e->kind_prozess(), alt);
  EXPECT_EQ(e->letzter_code(), "A-201");
  EXPECT_NE(app_log().find("[A-201] whispercpp: Server gestorben (Beendigungscode 3), neu gestartet\n"),
            std::string::npos);
  EXPECT_EQ(meldungen_, std::vector<std::string>{"kind:whisper:neustart"});
  EXPECT_EQ(meldewerte_["beendigung"], 3.0);
  EXPECT_EQ(meldewerte_["lebte"], 0.0);
  EXPECT_EQ(hinweise_, std::vector<std::string>{"A-201 kind:whisper:neustart fehlerhinweis.text.erkennung"});
  EXPECT_EQ(pid_datei_lesen(pid_file())->pid, e->kind_prozess()->pid());
}

TEST_F(AnfragenTest, ABusyServerIsWaitedForWithoutARestart) {
  auto e = engine({{"ablauf", {"reset", "ok"}}, {"pause_ms", 300}, {"text", "spaet"}});
  e->ensure_loaded();
  auto kind = e->kind_prozess();
  EXPECT_EQ(e->transcribe(testing::ton(1.0)).first, "spaet");
  EXPECT_EQ(e->kind_prozess(), kind);
  EXPECT_EQ(e->letzter_code(), "");
  EXPECT_NE(app_log().find("[----] whispercpp: Server war nur beschaeftigt, kein Neustart (E1-12)\n"),
            std::string::npos);
}

TEST_F(AnfragenTest, ARunningServerThatHangsOrStaysClosedIsRestarted) {
  auto e = engine({{"ablauf", {"reset", "hang", "ok"}}, {"pause_ms", 50}, {"hang_ms", 5000}}, {}, 0.5);
  EXPECT_EQ(e->transcribe(testing::ton(1.0)).first, "hallo welt");
  auto log = app_log();
  EXPECT_NE(log.find("[----] whispercpp: Server lebt, haengt aber, Neustart (E1-12)\n"), std::string::npos);
  EXPECT_NE(log.find("[A-201] whispercpp: Server antwortet nicht (Prozess lief noch, keine Verbindung nach "),
            std::string::npos);
  EXPECT_EQ(meldewerte_["lebte"], 1.0);

  auto f = engine({{"ablauf", {"reset", "ok"}}, {"pause_ms", 60000}});
  EXPECT_EQ(f->transcribe(testing::ton(1.0)).first, "hallo welt");
  EXPECT_EQ(f->letzter_code(), "A-201");
}

TEST_F(AnfragenTest, TheEmergencyBrakeRecomputesWithoutTheWindowAndSwitchesTheSpeedUpOff) {
  Optionen o;
  o.audio_ctx_turbo = true;
  auto e = engine({{"ablauf", {"lang", "ok", "lang", "ok", "ok", "lang", "ok", "lang", "ok", "lang", "ok"}}}, o);
  auto audio = testing::ton(2.0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(e->transcribe(audio).first, i == 2 ? "hallo welt" : "hallo welt");
  EXPECT_TRUE(e->audio_ctx_turbo());  // brake, brake, clean, brake
  auto f = felder();
  EXPECT_EQ(f[0]["audio_ctx"], "500");
  EXPECT_FALSE(f[1].contains("audio_ctx"));
  EXPECT_EQ(f[1]["temperature"], f[0]["temperature"]);
  EXPECT_NE(app_log().find("[----] whispercpp: audio_ctx-Notbremse (60 Woerter auf 2.0 s Ton (erwartet hoechstens "
                           "8)), rechne diesen Abschnitt einmal ohne audio_ctx nach\n"),
            std::string::npos);
  e->transcribe(audio);
  e->transcribe(audio);
  EXPECT_FALSE(e->audio_ctx_turbo());
  EXPECT_NE(app_log().find("[----] whispercpp: audio_ctx-Turbo nach 3 Notbremsungen in Folge abgeschaltet - dieses "
                           "Geraet vertraegt den Hebel nicht\n"),
            std::string::npos);
}

TEST_F(AnfragenTest, TwoThreadsFailingTogetherRestartOnce) {
  auto e = engine({{"ablauf", {"die", "ok"}}});
  e->ensure_loaded();
  auto audio = testing::ton(1.0);
  auto a = std::async(std::launch::async, [&] { return e->transcribe(audio).first; });
  auto b = std::async(std::launch::async, [&] { return e->transcribe(audio).first; });
  EXPECT_EQ(a.get(), "hallo welt");
  EXPECT_EQ(b.get(), "hallo welt");
  auto log = app_log();
  auto erster = log.find("[A-201]");
  EXPECT_NE(erster, std::string::npos);
  EXPECT_EQ(log.find("[A-201]", erster + 1), std::string::npos);
}

TEST_F(AnfragenTest, AForeignServiceOnTheStoppedServersPortMovesTheRestartToTheFallback) {
  set_sitzungs_quelle([] { return platform::Result<std::uint32_t>::success(539); });
  for (int p : {9717, 10717, 11717}) {
    if (platform::port_reachable("127.0.0.1", p, std::chrono::milliseconds(200))) GTEST_SKIP() << p << " is taken";
  }
  auto e = engine({{"ablauf", {"die_fremd", "ok"}}});
  e->ensure_loaded();
  const int alt = e->port();
  EXPECT_EQ(e->transcribe(testing::ton(1.0)).first, "hallo welt");
  EXPECT_EQ(e->port(), 9717);
  EXPECT_NE(app_log().find("[----] whispercpp: Port " + std::to_string(alt) +
                           " gehoert einem fremden Dienst, weiche auf 9717 aus (eigenes Sitzungsfenster)\n"),
            std::string::npos);
}

// Two requests in flight lose the server together; a foreign copy keeps its
// port, so the restart lands on the fallback. The thread that only repeats
// after the other's restart must follow the move, not wait on the old port.
TEST_F(AnfragenTest, TheRepeatAfterAnotherThreadsRestartGoesToTheMovedServer) {
  set_sitzungs_quelle([] { return platform::Result<std::uint32_t>::success(541); });
  for (int p : {9719, 10719, 11719}) {
    if (platform::port_reachable("127.0.0.1", p, std::chrono::milliseconds(200))) GTEST_SKIP() << p << " is taken";
  }
  auto e = engine({{"ablauf", {"hang", "die_fremd", "ok"}}});
  e->ensure_loaded();
  const int alt = e->port();
  auto audio = testing::ton(1.0);
  auto haengt = std::async(std::launch::async, [&] { return e->transcribe(audio).first; });
  const auto frist = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (felder().empty() && std::chrono::steady_clock::now() < frist) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(felder().size(), 1u) << "the first request never reached the server";
  EXPECT_EQ(e->transcribe(audio).first, "hallo welt");
  EXPECT_EQ(haengt.get(), "hallo welt");
  EXPECT_NE(e->port(), alt);
  auto log = app_log();
  EXPECT_NE(log.find("ein anderer Faden hat den Server schon neu gestartet, nur wiederholen"), std::string::npos);
  auto erster = log.find("[A-201]");
  EXPECT_NE(erster, std::string::npos);
  EXPECT_EQ(log.find("[A-201]", erster + 1), std::string::npos) << "one restart for both";
}

TEST(Zeitgrenze, GrowsWithTheAudioUpToTheCeiling) {
  EXPECT_EQ(zeitgrenze(10), 200.0);
  EXPECT_EQ(zeitgrenze(0), 120.0);
  EXPECT_EQ(zeitgrenze(210), 1800.0);
  // A 30-minute block: its WAV bytes give the ceiling.
  std::vector<float> halbe_stunde(30 * 60 * 16000, 0.1f);
  auto wav = engines::to_wav_bytes(halbe_stunde);
  EXPECT_DOUBLE_EQ(engines::audio_sekunden(wav), 1800.0);
  EXPECT_EQ(zeitgrenze(engines::audio_sekunden(wav)), 1800.0);
  EXPECT_EQ(zeitgrenze(engines::audio_sekunden("kein wav")), 120.0);
}

}  // namespace
}  // namespace quorvel::whispercpp
