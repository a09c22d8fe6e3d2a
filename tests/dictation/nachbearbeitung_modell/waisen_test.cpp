#include <gtest/gtest.h>

#include <fstream>

#include "../engines/engine_fixture.h"
#include "dictation/engines/whispercpp/job.h"
#include "dictation/nachbearbeitung_modell/waisen.h"
#include "platform/child_process.h"

namespace quorvel::nachbearbeitung_modell {
namespace {

namespace fs = std::filesystem;

// Orphans are real processes of ours, ended after every test in any case.
class ModellWaisen : public testing::EngineTest {
 protected:
  void TearDown() override {
    for (auto& kind : kinder_) {
      kind->kill();
      kind->wait(std::chrono::seconds(10));
    }
    EngineTest::TearDown();
  }

  std::shared_ptr<platform::Child> starte(const std::string& name) {
    const auto exe = fake_ordner({{"start_ms", 0}}, name, name);
    platform::ChildRequest anfrage;
    anfrage.program = exe;
    anfrage.arguments = {"--host", "127.0.0.1", "--port", std::to_string(testing::freier_port())};
    anfrage.die_with_parent = true;
    auto kind = platform::start_child(anfrage);
    EXPECT_TRUE(kind.ok());
    kinder_.push_back(kind.value);
    return kind.value;
  }

  std::vector<std::shared_ptr<platform::Child>> kinder_;
};

TEST_F(ModellWaisen, EndsOnlyALeftoverModelServer) {
  const auto server = starte("llama-server");
  whispercpp::pid_datei_schreiben(_pid_datei(), server->pid());
  ASSERT_TRUE(fs::exists(_pid_datei()));
  waisen_aufraeumen(std::chrono::seconds(10));
  EXPECT_TRUE(server->wait(std::chrono::seconds(10)));
  EXPECT_FALSE(fs::exists(_pid_datei()));

  const auto fremd = starte("whisper-server");
  whispercpp::pid_datei_schreiben(_pid_datei(), fremd->pid());
  waisen_aufraeumen(std::chrono::seconds(10));
  EXPECT_FALSE(fremd->exit_code().has_value());
  EXPECT_FALSE(fs::exists(_pid_datei()));
}

TEST_F(ModellWaisen, GarbageOrADeadIdOnlyLosesTheFile) {
  for (const std::string inhalt : {"kein pid", "", "999999999"}) {
    std::ofstream(_pid_datei()) << inhalt;
    EXPECT_NO_THROW(waisen_aufraeumen(std::chrono::seconds(1)));
    EXPECT_FALSE(fs::exists(_pid_datei())) << inhalt;
  }
  EXPECT_NO_THROW(waisen_aufraeumen());
}

}  // namespace
}  // namespace quorvel::nachbearbeitung_modell
