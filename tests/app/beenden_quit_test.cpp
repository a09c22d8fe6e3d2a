#include <gtest/gtest.h>

#include <QSystemTrayIcon>
#include <QWidget>

#include <csignal>

#include "../dictation/engines/engine_fixture.h"
#include "app/verdrahtung/zeitgeber.h"
#include "beenden_fixture.h"
#include "dictation/engines/whispercpp/engine.h"
#include "test_engine.h"
#include "ci_pflicht.h"

namespace quorvel::start {
namespace {

using Beenden = testing_beenden::QuitFixture;

TEST_F(Beenden, TheSequenceHidesEverythingFirstAndRunsOnlyOnce) {
  starten();
  welcome()->show();
  c->window()->show();
  c->tray().tray->show();
  {
    std::lock_guard l(m);
    beim_stop = [this] {
      const bool sichtbar = welcome()->isVisible() || c->window()->isVisible() || c->tray().tray->isVisible();
      schritte.push_back(sichtbar ? "engine bei offenem Fenster" : "engine");
    };
  }
  // Two quit clicks in the window queue two calls; one sequence runs.
  Q_EMIT c->window()->backend()->quitRequested();
  Q_EMIT c->window()->backend()->quitRequested();
  EXPECT_TRUE(schritte.empty());
  vor(1);
  EXPECT_TRUE(c->beenden_laeuft());
  EXPECT_EQ(schritte, (std::vector<std::string>{"engine", "journal", "laufmarke"}));
  Q_EMIT c->tray().quit_app();
  c->_quit();
  EXPECT_EQ(schritte.size(), 3u);
  EXPECT_EQ(zeilen("beenden"), 0u);
}

TEST_F(Beenden, TheStopwatchNamesOnlyStepsLongerThanOneSecond) {
  struct Fall {
    int ms;
    std::size_t zeilen;
  };
  for (const Fall f : {Fall{1260, 1}, Fall{1000, 0}}) {
    SCOPED_TRACE(f.ms);
    starten();
    {
      std::lock_guard l(m);
      beim_stop = [this, ms = f.ms] { stoppuhr->advance(std::chrono::milliseconds(ms)); };
    }
    const auto vorher = zeilen("beenden: Schritt engine dauerte ");
    c->_quit();
    EXPECT_EQ(zeilen("beenden: Schritt engine dauerte ") - vorher, f.zeilen);
    if (f.zeilen) {
      EXPECT_EQ(zeilen("beenden: Schritt engine dauerte 1.3 s\n"), 1u) << log();
    }
    EXPECT_EQ(zeilen("beenden: Schritt aufnahme"), 0u);
    c.reset();
  }
}

TEST_F(Beenden, ARecordingRunningAtQuitIsClosedWithoutRecognition) {
  starten();
  auto rec = std::make_shared<audio::AudioRecorder>();
  rec->recording = true;
  c->set_recorder(rec);
  c->_quit();
  EXPECT_FALSE(rec->recording);
  EXPECT_FALSE(c->busy());
  EXPECT_EQ(schritte, (std::vector<std::string>{"journal", "laufmarke"}));
}

// The later steps still run, so no journal line and no child is left to
// the process's end; only the run marker stays, for the next start to see
// that Discord may still be muted.
TEST_F(Beenden, AFailingDiscordReleaseKeepsOnlyTheRunMarker) {
  auto schutz = std::make_shared<testing_beenden::TasteSchutz>();
  discord_scharf(schutz);
  {
    std::lock_guard l(m);
    beim_stop = [this] { schritte.push_back("engine"); };
  }
  schutz->freigabe_scheitert = true;
  c->_quit();
  EXPECT_EQ(schritte, (std::vector<std::string>{"engine", "journal"}));
  EXPECT_EQ(c->recorder(), nullptr);
  EXPECT_EQ(zeilen("discord_schutz_ende: "), 1u) << log();
}

// The scenario of a quit with a recording, the real server as the engine's
// child and an engine exchange still waiting: the recording closes and the
// child ends inside the sequence, the waiting worker ends with the
// controller, and a second quit does nothing.
TEST_F(Beenden, AQuitWithARunningServerEndsTheChildAndEveryWorker) {
  const auto server = testing::echter_server("whisper-server");
  if (!std::filesystem::exists(server)) QUORVEL_SKIP_OR_FAIL_IN_CI("no real whisper-server: run tools/build-engines.sh");
  std::shared_ptr<whispercpp::WhisperCppEngine> echt;
  b.verwaltung.build_engine = [&](const config::Quelle& cfg) -> std::unique_ptr<recogniser::Recogniser> {
    if (json_wert::text_oder_leer(cfg.get("backend", "")) != "whispercpp") {
      std::lock_guard l(m);
      spuren.push_back(std::make_shared<testing_beenden::Spur>());
      return std::make_unique<testing::TestEngine>("Ersatz");
    }
    whispercpp::Optionen o;
    o.exe = server.string();
    o.model = testing::test_modell().string();
    o.port = testing::freier_port();
    o.threads = 1;
    o.pid_datei = false;
    return std::make_unique<whispercpp::WhisperCppEngine>(o, whispercpp::Zeiten{30.0, 0.05, 0.05, 2.0});
  };
  starten();
  auto* engine = dynamic_cast<whispercpp::WhisperCppEngine*>(c->engine().get());
  ASSERT_NE(engine, nullptr);
  // Ends the child also when an assertion leaves the test early.
  struct Ende {
    std::shared_ptr<recogniser::Recogniser> e;
    ~Ende() { e->stop(); }
  } ende{c->engine()};
  engine->ensure_loaded();
  auto kind = engine->kind_prozess();
  ASSERT_NE(kind, nullptr);
  const int pid = kind->pid();
  ASSERT_EQ(::kill(pid, 0), 0);

  auto rec = std::make_shared<audio::AudioRecorder>();
  rec->recording = true;
  c->set_recorder(rec);
  c->lage().busy = true;
  c->_apply_settings(daten({{"backend", "cpu"}}));
  c->_quit();
  EXPECT_FALSE(rec->recording);
  EXPECT_FALSE(engine->loaded());
  // Already ended; the bound only keeps a broken stop from hanging the run.
  EXPECT_TRUE(kind->wait(std::chrono::seconds(10)));
  EXPECT_EQ(schritte, (std::vector<std::string>{"journal", "laufmarke"}));
  c->_quit();
  EXPECT_EQ(schritte.size(), 2u);
  c.reset();
  // The waiting exchange ended with the controller and built nothing.
  EXPECT_TRUE(gebaut().empty());
}

}  // namespace
}  // namespace quorvel::start
