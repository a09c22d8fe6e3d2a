#include "dictation/engines/whispercpp/job.h"

#include <signal.h>

#include <functional>

#include "../engine_fixture.h"
#include "core/atomic_file.h"
#include "dictation/engines/qwen_engine/pid.h"
#include "platform/child_process.h"
#include "platform/kill_job.h"
#include "platform/process.h"

namespace quorvel::whispercpp {
namespace {

class JobTest : public testing::EngineTest {
 protected:
  void TearDown() override {
    platform::set_job_fault_injector({});
    for (auto& k : kinder_) k->kill();
    testing::EngineTest::TearDown();
  }
  // A child that sleeps; `name` is the image name it runs under.
  std::shared_ptr<platform::Child> schlaefer(bool mit_uns_enden, const std::string& name = "sleep",
                                             bool sigterm_taub = false) {
    auto bild = work() / name;
    if (!std::filesystem::exists(bild)) std::filesystem::copy_file("/bin/sleep", bild);
    // An ignored signal stays ignored across exec: a child that refuses SIGTERM.
    auto vorher = sigterm_taub ? ::signal(SIGTERM, SIG_IGN) : nullptr;
    auto kind = platform::start_child({bild, {"30"}, {}, nullptr, true, false, mit_uns_enden});
    if (sigterm_taub) ::signal(SIGTERM, vorher);
    EXPECT_TRUE(kind.ok()) << kind.error_text;
    kinder_.push_back(kind.value);
    return kind.value;
  }
  std::vector<std::shared_ptr<platform::Child>> kinder_;
};

TEST_F(JobTest, IdZeroCreatesNothingAndLogsNothing) {
  kill_job_vergessen();
  auto jobs = platform::open_job_count();
  EXPECT_FALSE(assign_to_kill_job(0));
  EXPECT_EQ(platform::open_job_count(), jobs);
  EXPECT_EQ(app_log(), "");
}

TEST_F(JobTest, ServersShareOneJob) {
  kill_job_vergessen();
  auto jobs = platform::open_job_count();
  auto a = schlaefer(true), b = schlaefer(true);
  EXPECT_TRUE(assign_to_kill_job(a->pid()));
  EXPECT_TRUE(assign_to_kill_job(b->pid()));
  EXPECT_EQ(platform::open_job_count(), jobs + 1);
  EXPECT_EQ(app_log(), "");
}

TEST_F(JobTest, EachFailureIsOneLineAndFalse) {
  auto ende = schlaefer(true);
  ende->kill();
  ende->wait(std::chrono::seconds(2));
  EXPECT_FALSE(assign_to_kill_job(ende->pid()));
  auto fremd = schlaefer(false);
  EXPECT_FALSE(assign_to_kill_job(fremd->pid()));
  const std::string tail = "), der Server stirbt bei einem Absturz von Quorvel nicht mit\n";
  EXPECT_EQ(app_log(), "[----] whispercpp: OpenProcess(" + std::to_string(ende->pid()) +
                           ") fuer das Job Object scheiterte (Windows-Fehler 87" + tail +
                           "[----] whispercpp: AssignProcessToJobObject(" + std::to_string(fremd->pid()) +
                           ") scheiterte (Windows-Fehler 5" + tail);
}

TEST_F(JobTest, AFailedLimitClosesTheNewJobAndTheNextCallTriesAgain) {
  kill_job_vergessen();
  auto jobs = platform::open_job_count();
  auto kind = schlaefer(true);
  platform::set_job_fault_injector([](platform::JobStep s) { return s == platform::JobStep::SetInformation ? 31u : 0u; });
  EXPECT_FALSE(assign_to_kill_job(kind->pid()));
  EXPECT_EQ(platform::open_job_count(), jobs);
  EXPECT_NE(app_log().find("[----] whispercpp: SetInformationJobObject scheiterte (Windows-Fehler 31)"),
            std::string::npos);
  platform::set_job_fault_injector([](platform::JobStep s) { return s == platform::JobStep::Create ? 8u : 0u; });
  EXPECT_FALSE(assign_to_kill_job(kind->pid()));
  EXPECT_NE(app_log().find("CreateJobObjectW scheiterte (Windows-Fehler 8)"), std::string::npos);
  platform::set_job_fault_injector({});
  EXPECT_TRUE(assign_to_kill_job(kind->pid()));
}

TEST_F(JobTest, OrphansAreEndedByRecordAndImageNameOnly) {
  auto server = schlaefer(false, "Whisper-Server.EXE");
  auto fremd = schlaefer(false, "notepad.exe");
  pid_datei_schreiben(pid_file(), server->pid());
  pid_datei_schreiben(qwen_engine::pid_file(), fremd->pid());
  cleanup_orphans(std::chrono::milliseconds(500));
  EXPECT_TRUE(server->wait(std::chrono::seconds(2)));
  EXPECT_FALSE(fremd->exit_code().has_value());
  EXPECT_FALSE(std::filesystem::exists(pid_file()));
  EXPECT_FALSE(std::filesystem::exists(qwen_engine::pid_file()));
  EXPECT_EQ(app_log(), "");
}

TEST_F(JobTest, OnlyTheRecordedProcessItselfIsEnded) {
  using Eintrag = nlohmann::json;
  struct Fall {
    std::string was;
    std::function<std::string(Eintrag)> datei;  // the file's text, made from the true record
    bool endet;
  };
  const std::vector<Fall> faelle{
      {"the recorded process", [](Eintrag e) { return e.dump(); }, true},
      {"a later process under its id",
       [](Eintrag e) {
         e["start_time"] = e["start_time"].get<std::uint64_t>() + 1;
         return e.dump();
       },
       false},
      {"another program under its id",
       [this](Eintrag e) {
         e["image"] = (work() / "anderswo" / "whisper-server").string();
         return e.dump();
       },
       false},
      // An earlier version wrote the bare id, which cannot be verified.
      {"a bare id", [](Eintrag e) { return std::to_string(e["pid"].get<int>()); }, false},
  };
  for (const auto& fall : faelle) {
    auto kind = schlaefer(false, "whisper-server");
    pid_datei_schreiben(pid_file(), kind->pid());
    atomic_file::replace(pid_file(), fall.datei(Eintrag::parse(testing::lesen(pid_file()))));
    cleanup_orphans(std::chrono::seconds(5));
    EXPECT_EQ(kind->exit_code().has_value(), fall.endet) << fall.was;
    EXPECT_FALSE(std::filesystem::exists(pid_file())) << fall.was;
  }
}

TEST_F(JobTest, AnOrphanThatIgnoresTheRequestIsKilledAfterTheWait) {
  auto taub = schlaefer(false, "whisper-server", true);
  pid_datei_schreiben(pid_file(), taub->pid());
  cleanup_orphans(std::chrono::milliseconds(100));
  EXPECT_TRUE(taub->wait(std::chrono::seconds(2)));
  EXPECT_EQ(taub->exit_code(), 128 + SIGKILL);
}

TEST_F(JobTest, MalformedOrMissingRecordsEndNothing) {
  for (std::string inhalt : {"12ab", "", "-"}) {
    atomic_file::replace(pid_file(), inhalt);
    EXPECT_NO_THROW(cleanup_orphans(std::chrono::milliseconds(10)));
    EXPECT_FALSE(std::filesystem::exists(pid_file()));
  }
  EXPECT_NO_THROW(cleanup_orphans(std::chrono::milliseconds(10)));
}

TEST_F(JobTest, ReleasingARecordNeverRemovesAnotherServersId) {
  auto kind = schlaefer(false);
  pid_datei_schreiben(pid_file(), kind->pid());
  EXPECT_EQ(pid_datei_lesen(pid_file()), platform::process_identity(kind->pid()).value);
  pid_datei_freigeben(pid_file(), kind->pid() + 1);
  EXPECT_TRUE(std::filesystem::exists(pid_file()));
  pid_datei_freigeben(pid_file(), kind->pid());
  EXPECT_FALSE(std::filesystem::exists(pid_file()));
}

}  // namespace
}  // namespace quorvel::whispercpp
