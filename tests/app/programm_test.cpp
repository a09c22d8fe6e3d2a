// Starts the real program offscreen in this test's data folders.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include "app/start/instanz_beweis.h"
#include "app/start/einzelinstanz.h"
#include "app/start/extern_client.h"
#include <nlohmann/json.hpp>

#include "core/config.h"
#include "dictation/triggers/extern_ausloeser/zugang.h"
#include "app_test_support.h"
#include "port_vorrat.h"
#include "scoped_env.h"

namespace quorvel::start {
namespace {

using testing::Programm;

using namespace std::chrono_literals;

class ProgrammTest : public testing::StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    std::filesystem::create_directories(work());
    // The program binds the port (or a fallback) itself, later: all of them
    // are held meanwhile, so no test beside this one picks them.
    std::vector<int> versaetze{0};
    versaetze.insert(versaetze.end(), PORT_AUSWEICHE.begin(), PORT_AUSWEICHE.end());
    ports_ = testing::Portvorrat::nehmen(versaetze);
    ASSERT_TRUE(ports_);
    port_ = ports_->basis();
    env_ = std::make_unique<testing::ScopedEnv>("QUORVEL_SINGLE_PORT", std::to_string(port_));
  }
  void TearDown() override {
    env_.reset();
    StartTest::TearDown();
  }
  // The first instance answers a proven nudge once it holds the port. Tests
  // run side by side, so another test's instance may hold this port; ours
  // then listens on one of the fallback ports, as a real start would.
  bool bereit(std::chrono::milliseconds frist) {
    auto ende = std::chrono::steady_clock::now() + frist;
    while (std::chrono::steady_clock::now() < ende) {
      if (auto geheimnis = beweis::geheimnis(config::appdata_dir())) {
        if (beweis::zustellen(port_, *geheimnis, "show") == beweis::Ausgang::Zugestellt) return true;
        for (int versatz : PORT_AUSWEICHE) {
          if (beweis::zustellen(port_ + versatz, *geheimnis, "show") == beweis::Ausgang::Zugestellt) {
            return true;
          }
        }
      }
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  std::string app_log() const { return testing::datei_lesen(config::appdata_dir() / "quorvel.log"); }

  std::optional<testing::Portvorrat> ports_;
  int port_ = 0;
  std::unique_ptr<testing::ScopedEnv> env_;
};

TEST_F(ProgrammTest, ASecondStartHandsOverToTheFirstAndEnds) {
  Programm erste(work(), "erste", {});
  ASSERT_TRUE(bereit(20s)) << "the first instance never listened";
  EXPECT_FALSE(erste.warten(0ms)) << "the first instance ended";

  Programm zweite(work(), "zweite", {});
  EXPECT_EQ(zweite.warten(20s), 0);
  EXPECT_NE(zweite.ausgabe().find("Quorvel is already running."), std::string::npos);
  std::string log = crash_log();
  EXPECT_EQ(testing::vorkommen(log, "Start abgebrochen: Quorvel is already running. [S-201]"), 1u);
  EXPECT_EQ(log.find("Hinweisfenster"), std::string::npos);
  EXPECT_EQ(log.find(std::string(60, '=')), std::string::npos) << log;
  EXPECT_FALSE(erste.warten(0ms));
}

TEST_F(ProgrammTest, FilesOfASecondStartReachTheRunningInstance) {
  std::vector<std::string> dateien{(work() / "a.wav").string(), (work() / "b.wav").string()};
  for (const auto& d : dateien) std::ofstream(d) << "x";
  Programm erste(work(), "erste", {});
  ASSERT_TRUE(bereit(20s));
  Programm zweite(work(), "zweite", {"--umwandeln", dateien[0], dateien[1]});
  EXPECT_EQ(zweite.warten(20s), 0);
  auto ende = std::chrono::steady_clock::now() + 10s;
  while (app_log().find("[eingaenge] 2 Datei(en)") == std::string::npos && std::chrono::steady_clock::now() < ende) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_NE(app_log().find("[eingaenge] 2 Datei(en)"), std::string::npos) << app_log();
}

TEST_F(ProgrammTest, AForeignProgramOnThePortIsPassedByBothStarts) {
  testing::Fremder fremd(port_, "SSH-2.0-fremd\r\n");
  ASSERT_TRUE(fremd.lauscht());
  Programm erste(work(), "erste", {});
  int ausweiche = port_;
  port_ += 137;
  ASSERT_TRUE(bereit(20s));
  Programm zweite(work(), "zweite", {});
  EXPECT_EQ(zweite.warten(20s), 0);
  EXPECT_EQ(testing::vorkommen(crash_log(), "von einem fremden Programm belegt, Einzelinstanz-Schutz weicht auf " +
                                                std::to_string(ausweiche + 137) + " aus"),
            1u);
  EXPECT_FALSE(erste.warten(0ms));
  EXPECT_EQ(fremd.empfangen(2), (std::vector<std::string>{"", ""}));
}

TEST_F(ProgrammTest, TheCrashDrillCrashesADevelopmentRunForReal) {
  testing::ScopedEnv drill("QUORVEL_TEST_ABSTURZ", std::string(" 0 "));
  Programm erste(work(), "erste", {});
  EXPECT_EQ(erste.warten(20s), 128 + SIGSEGV);
  EXPECT_NE(erste.ausgabe().find("[absturz] Testhaken scharf: Absturz in 0.0 s"), std::string::npos);
}

// The settings are read for the drawing switches before anything else; a
// file nested too deep for any reader is set aside, and the start goes on.
TEST_F(ProgrammTest, ASettingsFileNestedFiftyThousandDeepIsSetAsideAndTheProgramRuns) {
  std::filesystem::create_directories(config::CONFIG_PATH().parent_path());
  std::ofstream(config::CONFIG_PATH()) << std::string(50000, '[') << std::string(50000, ']');
  Programm erste(work(), "erste", {});
  ASSERT_TRUE(bereit(30s)) << erste.ausgabe();
  EXPECT_FALSE(erste.warten(0ms));
  // The file is set aside by the settings' own reader, which may come after
  // the instance is ready: wait for it (the bound only ends a hang).
  const auto beiseite = [] {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(config::appdata_dir() / "Kaputte Dateien", ec)) {
      const std::string name = e.path().filename().string();
      if (name.starts_with("config.json.") && name.ends_with(".kaputt")) return true;
    }
    return false;
  };
  const auto frist = std::chrono::steady_clock::now() + 60s;
  while (!beiseite() && std::chrono::steady_clock::now() < frist && !erste.warten(0ms))
    std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(beiseite()) << erste.ausgabe();
  EXPECT_EQ(crash_log().find("Windows fatal exception"), std::string::npos) << crash_log();
}

TEST_F(ProgrammTest, AnExternalCommandReachesTheRunningProgramsController) {
  auto cfg = config::Config::load();
  cfg->set("externer_ausloeser", nlohmann::ordered_json(true));
  cfg->save();
  Programm erste(work(), "erste", {});
  ASSERT_TRUE(bereit(20s));
  auto ende = std::chrono::steady_clock::now() + 20s;
  while (!extern_ausloeser::lese_zugang(config::appdata_dir()) && std::chrono::steady_clock::now() < ende) {
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(extern_ausloeser::lese_zugang(config::appdata_dir()));
  Programm an(work(), "an", {"--extern", "show"});
  EXPECT_EQ(an.warten(20s), extern_client::EXIT_OK);
  ende = std::chrono::steady_clock::now() + 10s;
  while (app_log().find("[----] extern: show") == std::string::npos && std::chrono::steady_clock::now() < ende) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(testing::vorkommen(app_log(), "[----] extern: show"), 1u) << app_log();
  EXPECT_FALSE(erste.warten(0ms));
}

}  // namespace
}  // namespace quorvel::start
