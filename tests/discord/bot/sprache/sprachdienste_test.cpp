#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "ci_pflicht.h"
#include "core/cancel_event.h"
#include "data_folders.h"
#include "discord/bot/sprache/piper_dienst.h"
#include "discord/bot/sprache/sprach_backend.h"
#include "discord/bot/sprache/whisper_dienst.h"
#include "discord/bot_kern/fehler.h"
#include "discord/bot_kern/kind.h"
#include "discord/bot_kern/logdatei.h"
#include "platform/clock.h"
#include "port_vorrat.h"

// The bot's speech services against their programs: the real whisper-server
// of tools/build-engines.sh with the generated test model, stand-ins where
// an answer must be chosen, and a Piper stand-in that speaks through
// espeak-ng (no real Piper voice can be had here).
namespace quorvel::discord_bot::sprache {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path FAKE_WHISPER = fs::path(QUORVEL_TEST_SOURCE_ROOT) / "tests/discord/bot/fake_whisper/whisper.py";
const fs::path FAKE_PIPER = fs::path(QUORVEL_TEST_SOURCE_ROOT) / "tests/discord/bot/fake_piper/piper.py";

std::string lies(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A second of a 440 Hz tone, loud enough not to be silence.
std::string ton() {
  std::string out;
  for (int i = 0; i < 16000; ++i) {
    const auto s = static_cast<std::int16_t>(8000.0 * ((i / 18) % 2 ? 1 : -1));
    out.push_back(static_cast<char>(s & 0xFF));
    out.push_back(static_cast<char>((s >> 8) & 0xFF));
  }
  return out;
}

bool pid_lebt(int pid) { return pid > 0 && ::kill(pid, 0) == 0; }

class SprachTest : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    log = std::make_shared<logdatei::Logdatei>(work() / "logs" / "x.log",
                                               std::make_shared<const logdatei::Schwaerzer>(std::vector<std::string>{}));
  }
  // A whisper stand-in whose answer (or end) the model file names.
  fs::path plan(const json& j) {
    const fs::path p = work() / ("plan" + std::to_string(++plaene) + ".json");
    std::ofstream(p) << j.dump();
    return p;
  }
  std::unique_ptr<WhisperDienst> whisper(const fs::path& exe, const fs::path& modell) {
    WhisperOptionen o;
    o.threads = 2;
    o.bei_start = [this](std::shared_ptr<kind::Kind> k) { gestartet.push_back(k); };
    // A port held for this test: a port merely found free may be taken by
    // another test (or a client's source port) before the server binds it.
    o.port_fn = [] { return quorvel::testing::gehaltener_port(); };
    return std::make_unique<WhisperDienst>(exe, modell, log, nullptr, std::move(o));
  }
  std::unique_ptr<PiperDienst> piper(const std::string& art, std::shared_ptr<platform::Clock> uhr = nullptr) {
    const fs::path stimme = work() / ("stimme-" + art + ".onnx");
    std::ofstream(stimme) << art;
    PiperOptionen o;
    o.bei_start = [this](std::shared_ptr<kind::Kind> k) { gestartet.push_back(k); };
    o.uhr = std::move(uhr);
    return std::make_unique<PiperDienst>(FAKE_PIPER, stimme, work() / "tmp" / "piper", log, nullptr, std::move(o));
  }
  std::shared_ptr<logdatei::Logdatei> log;
  std::vector<std::shared_ptr<kind::Kind>> gestartet;
  int plaene = 0;
};

TEST_F(SprachTest, DerEchteServerWirdBereitErkenntUndEndetMitDemStopp) {
  const fs::path exe = fs::path(QUORVEL_DEPS_CACHE) / "whisper.cpp-1.9.1" / "bin" / "whisper-server";
  const fs::path modell = fs::path(QUORVEL_TEST_MODELS) / "ggml-tiny-words.bin";
  if (!fs::exists(exe)) QUORVEL_SKIP_OR_FAIL_IN_CI("no real whisper-server: run tools/build-engines.sh");
  auto w = whisper(exe, modell);
  core::CancelEvent abbruch;
  w->starten(abbruch);
  ASSERT_TRUE(w->geladen());
  ASSERT_EQ(gestartet.size(), 1u);
  const int port = w->port();
  EXPECT_GT(port, 0);
  const auto args = lies("/proc/" + std::to_string(gestartet[0]->pid()) + "/cmdline");
  EXPECT_EQ(args, exe.string() + '\0' + "-m" + '\0' + modell.string() + '\0' + "--host" + '\0' + "127.0.0.1" + '\0' +
                      "--port" + '\0' + std::to_string(port) + '\0' + "-l" + '\0' + "de" + '\0' + "-t" + '\0' + "2" +
                      '\0');

  w->starten(abbruch);  // already up: no second child, no new port
  EXPECT_EQ(gestartet.size(), 1u);
  EXPECT_EQ(w->port(), port);

  const auto r = w->erkennen(ton(), "auto");
  EXPECT_EQ(r.lang, "de");
  EXPECT_EQ(r.text, glaetten(r.text));
  EXPECT_FALSE(ist_hoerhilfe(r.text));

  const int pid = gestartet[0]->pid();
  w->stoppen();
  EXPECT_FALSE(w->geladen());
  EXPECT_EQ(w->port(), 0);
  EXPECT_FALSE(pid_lebt(pid) && fs::exists("/proc/" + std::to_string(pid) + "/exe"));
  w->stoppen();  // again: nothing
}

TEST_F(SprachTest, StilleErreichtDenServerNieUndStartetIhnNicht) {
  auto w = whisper(FAKE_WHISPER, plan({{"body", "{\"text\":\"nie\"}"}}));
  for (const std::string& s : {std::string(), std::string(1, 'x'), std::string(3200, '\0')}) {
    const auto r = w->erkennen(s, "auto");
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(r.lang, "de");
    EXPECT_EQ(r.ms, 0);
  }
  EXPECT_TRUE(gestartet.empty());
}

TEST_F(SprachTest, AntwortenDesServersWerdenZuText) {
  struct Fall {
    const char* wozu;
    json plan;
    std::string text;  // "503": a BackendFehler
  } faelle[] = {
      {"plain", {{"body", R"({"text":" Hallo \n  Welt "})"}}, "Hallo Welt"},
      {"the prompt heard back", {{"body", R"({"text":"gespräch mit Quorvel!"})"}}, ""},
      {"the prompt and a word", {{"body", R"({"text":"Gespräch mit Quorvel. Ja"})"}}, "Gespräch mit Quorvel. Ja"},
      {"an array", {{"body", "[1,2]"}}, ""},
      {"null", {{"body", "null"}}, ""},
      {"no text", {{"body", "{}"}}, ""},
      {"text null", {{"body", R"({"text":null})"}}, ""},
      {"text a number", {{"body", R"({"text":42})"}}, "42"},
      {"status 500", {{"status", 500}, {"body", R"({"text":"x"})"}}, "503"},
      {"not JSON", {{"body", "<html>"}}, "503"},
      // Past the cap the answer is refused, not read on without bound.
      {"over the cap", {{"body", "{\"text\":\"" + std::string(WHISPER_ANTWORT_MAX, 'a') + "\"}"}}, "503"},
  };
  for (const auto& f : faelle) {
    const fs::path protokoll = work() / ("p" + std::to_string(plaene + 1) + ".jsonl");
    json p = f.plan;
    p["protokoll"] = protokoll.string();
    auto w = whisper(FAKE_WHISPER, plan(p));
    w->starten(WHISPER_STARTFRIST, nullptr);
    if (f.text == "503") {
      try {
        w->erkennen(ton(), "en");
        ADD_FAILURE() << f.wozu;
      } catch (const fassade::BackendFehler& e) {
        EXPECT_EQ(e.status(), 503) << f.wozu;
        EXPECT_STREQ(e.what(), "Die Spracherkennung antwortet nicht") << f.wozu;
      }
      // The instance stays as it was: the next question asks again.
      EXPECT_TRUE(w->geladen()) << f.wozu;
      continue;
    }
    const auto r = w->erkennen(ton(), "en");
    EXPECT_EQ(r.text, f.text) << f.wozu;
    EXPECT_EQ(r.lang, "en") << f.wozu;
    const auto anfrage = json::parse(lies(protokoll));
    EXPECT_EQ(anfrage["pfad"], "/inference");
    const std::string body = anfrage["body"];
    for (const char* feld : {"name=\"response_format\"\r\n\r\njson\r\n", "name=\"language\"\r\n\r\nen\r\n",
                             "name=\"temperature\"\r\n\r\n0.00\r\n", "name=\"beam_size\"\r\n\r\n1\r\n",
                             "filename=\"audio.wav\"\r\nContent-Type: audio/wav\r\n\r\nRIFF"}) {
      EXPECT_NE(body.find(feld), std::string::npos) << f.wozu << ": " << feld;
    }
  }
}

TEST_F(SprachTest, EinStartDerNichtKlapptSagtWarum) {
  struct Fall {
    const char* wozu;
    fs::path exe;
    json plan;
    double frist;
    bool abbruch;
    std::string code, text;
    std::size_t gestartet;
  } faelle[] = {
      {"the program is missing", work() / "fehlt", json::object(), 5.0, false, "start",
       "Die Spracherkennung konnte nicht starten.", 0},
      {"it ends during the wait", FAKE_WHISPER, {{"ende", 1}}, 30.0, false, "start",
       "Die Spracherkennung ist beim Start abgebrochen.", 1},
      {"a cancel before the first probe", FAKE_WHISPER, {{"schweigt", true}}, 30.0, true, "abgebrochen",
       "Der Start wurde abgebrochen.", 1},
      {"no time at all", FAKE_WHISPER, {{"schweigt", true}}, 0.0, false, "start",
       "Die Spracherkennung wurde nicht rechtzeitig bereit.", 1},
  };
  for (const auto& f : faelle) {
    gestartet.clear();
    auto w = whisper(f.exe, plan(f.plan));
    core::CancelEvent abbruch;
    if (f.abbruch) abbruch.set();
    try {
      w->starten(f.frist, &abbruch);
      ADD_FAILURE() << f.wozu;
    } catch (const fehler::DiscordBotFehler& e) {
      EXPECT_EQ(e.code(), f.code) << f.wozu;
      EXPECT_EQ(e.text(), f.text) << f.wozu;
    }
    EXPECT_EQ(gestartet.size(), f.gestartet) << f.wozu;
    EXPECT_FALSE(w->geladen()) << f.wozu;
    // A program that never ran keeps its port noted until the next stop.
    if (f.gestartet) {
      EXPECT_EQ(w->port(), 0) << f.wozu;
    }
    for (const auto& k : gestartet) EXPECT_FALSE(k->lebt()) << f.wozu << ": the child is stopped";
  }
}

TEST_F(SprachTest, PiperWaermtSichAufUndSprichtDannDenText) {
  const fs::path protokoll = work() / "piper.txt";
  ::setenv("QUORVEL_FAKE_PIPER_PROTOKOLL", protokoll.c_str(), 1);
  const fs::path ordner = work() / "tmp" / "piper";
  fs::create_directories(ordner);
  std::ofstream(ordner / "alt.WAV") << "x";
  std::ofstream(ordner / "bleibt.txt") << "x";
  auto p = piper("gut");
  const std::string wav = p->sprechen("Grüß dich\nFreund");
  ::unsetenv("QUORVEL_FAKE_PIPER_PROTOKOLL");
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(gestartet.size(), 1u);
  EXPECT_EQ(lies(protokoll), "{\"text\": \"Hallo.\"}\n{\"text\": \"Gr\\u00fc\\u00df dich\\nFreund\"}\n");
  EXPECT_FALSE(fs::exists(ordner / "alt.WAV")) << "an earlier run's WAV goes at the start";
  EXPECT_TRUE(fs::exists(ordner / "bleibt.txt"));
  EXPECT_FALSE(fs::exists(ordner / "1.wav")) << "each WAV is deleted once read";
  EXPECT_FALSE(fs::exists(ordner / "2.wav"));

  p->starten();  // running: no new program, no warm-up
  EXPECT_EQ(gestartet.size(), 1u);

  // A program that died is replaced by the next sentence.
  const int alt = gestartet[0]->pid();
  ::kill(alt, SIGKILL);
  ASSERT_TRUE(kind::warten_bis([&] { return !gestartet[0]->lebt(); }, 10.0));
  EXPECT_EQ(p->sprechen("Noch einmal").substr(0, 4), "RIFF");
  ASSERT_EQ(gestartet.size(), 2u);
  EXPECT_NE(gestartet[1]->pid(), alt);
}

TEST_F(SprachTest, NurEinWavImEigenenOrdnerWirdGelesen) {
  const fs::path anders = work() / "tmp" / "anders";
  fs::create_directories(anders);
  // "fremd" names a file of the neighbour folder first: it must be neither
  // read nor deleted.
  std::ofstream(anders / "2.wav") << "FREMD";
  auto p = piper("fremd");
  EXPECT_EQ(p->sprechen("Hallo Welt").substr(0, 4), "RIFF");
  EXPECT_EQ(lies(anders / "2.wav"), "FREMD");
}

// The folder named through a link and with a trailing separator: Piper
// writes below the resolved folder, and its answer is still ours.
TEST_F(SprachTest, DerAusgabeordnerZaehltWieImmerErBenanntIst) {
  fs::create_directories(work() / "echt");
  fs::create_directory_symlink(work() / "echt", work() / "verweis");
  const fs::path stimme = work() / "stimme.onnx";
  std::ofstream(stimme) << "gut";
  PiperDienst p(FAKE_PIPER, stimme, (work() / "verweis" / "piper").string() + "/", log, nullptr);
  EXPECT_EQ(p.sprechen("Hallo").substr(0, 4), "RIFF");
  EXPECT_TRUE(fs::is_directory(work() / "echt" / "piper"));
}

TEST_F(SprachTest, PiperDerNichtAntwortetOderNichtStartetGibtDenSatz) {
  struct Fall {
    const char* art;
    std::vector<std::string> saetze;
  } faelle[] = {
      // A voice it cannot load: it ends before or while the warm-up waits.
      {"kaputt", {"Die Sprachausgabe läuft nicht", "Die Sprachausgabe antwortet nicht"}},
      {"stumm", {"Die Sprachausgabe antwortet nicht"}},
  };
  for (const auto& f : faelle) {
    gestartet.clear();
    // The 25 s answer wait passes on a virtual clock.
    auto p = piper(f.art, std::make_shared<platform::VirtualClock>());
    try {
      p->sprechen("Hallo");
      ADD_FAILURE() << f.art;
    } catch (const fassade::BackendFehler& e) {
      EXPECT_EQ(e.status(), 503);
      EXPECT_NE(std::find(f.saetze.begin(), f.saetze.end(), e.what()), f.saetze.end()) << f.art << ": " << e.what();
    }
    EXPECT_EQ(gestartet.size(), 1u) << f.art;
    EXPECT_FALSE(p->geladen()) << f.art;
  }
  auto fehlt = std::make_unique<PiperDienst>(work() / "fehlt", work() / "s.onnx", work() / "o", log, nullptr);
  try {
    fehlt->starten();
    ADD_FAILURE();
  } catch (const fehler::DiscordBotFehler& e) {
    EXPECT_EQ(e.code(), "start");
    EXPECT_EQ(e.text(), "Die Sprachausgabe konnte nicht starten.");
  }
}

TEST_F(SprachTest, DasBackendMeldetBeideUndMachtStartfehlerZu503) {
  auto w = std::shared_ptr<WhisperDienst>(whisper(FAKE_WHISPER, plan({{"ende", 1}})));
  auto p = std::shared_ptr<PiperDienst>(piper("gut"));
  Backend b(w, p);
  EXPECT_EQ(b.status(), (json{{"stt_modell", "plan1.json"}, {"stt_geraet", "auto"}, {"stt_geladen", false},
                              {"piper_geladen", false}}));
  b.laden("piper", "auto", "auto");
  EXPECT_TRUE(b.status()["piper_geladen"]);
  try {
    b.laden("stt", "cuda", "gross");
    ADD_FAILURE();
  } catch (const fassade::BackendFehler& e) {
    EXPECT_EQ(e.status(), 503);
    EXPECT_STREQ(e.what(), "Die Spracherkennung ist beim Start abgebrochen.");
  }
  b.laden("etwas", "", "");  // nothing, no error
  b.entladen("piper");
  EXPECT_FALSE(b.status()["piper_geladen"]);
}

TEST_F(SprachTest, DasModellZaehltNurMitGroesseUndGgmlAnfang) {
  const fs::path gut = work() / "gut.bin";
  std::ofstream(gut, std::ios::binary) << "lmgg" << std::string(12, '\0');
  const fs::path falsch = work() / "falsch.bin";
  std::ofstream(falsch, std::ios::binary) << "GGUF" << std::string(12, '\0');
  EXPECT_TRUE(modell_oeffnet_schnell(gut, std::nullopt));
  EXPECT_TRUE(modell_oeffnet_schnell(gut, 16));
  EXPECT_FALSE(modell_oeffnet_schnell(gut, 17));
  EXPECT_FALSE(modell_oeffnet_schnell(falsch, std::nullopt));
  EXPECT_FALSE(modell_oeffnet_schnell(work() / "fehlt.bin", std::nullopt));
  // The bot's own download counts once it has its pinned size; a smaller
  // file of that name does not.
  const fs::path ordner = work() / "modell";
  fs::create_directories(ordner);
  std::ofstream(ordner / "ggml-large-v3-turbo-q5_0.bin", std::ios::binary) << "lmgg";
  EXPECT_EQ(whisper_modell(ordner), std::nullopt);
}

}  // namespace
}  // namespace quorvel::discord_bot::sprache
