#include <gtest/gtest.h>

#include <gmock/gmock.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "deinstall_umg.h"
#include "platform/process_list.h"
#include "update/deinstall/raeumen.h"

extern char** environ;

namespace quorvel::deinstall {
namespace {

using testing::DeinstallUmg;
namespace fs = std::filesystem;

// Real child processes started from copies of system programs placed in
// the program's folders; whatever the test leaves running is ended at the
// end.
class DeinstallProzesse : public DeinstallUmg {
 protected:
  void TearDown() override {
    for (pid_t p : kinder) {
      ::kill(p, SIGKILL);
      ::waitpid(p, nullptr, 0);
    }
    DeinstallUmg::TearDown();
  }
  pid_t starten(const fs::path& programm, const fs::path& vorlage, std::vector<std::string> argumente) {
    fs::create_directories(programm.parent_path());
    fs::copy_file(vorlage, programm, fs::copy_options::overwrite_existing);
    argumente.insert(argumente.begin(), programm.string());
    std::vector<char*> argv;
    for (auto& a : argumente) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, programm.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    kinder.push_back(pid);
    // Running from its copy once the process table names it.
    for (int i = 0; i < 2000; ++i) {
      std::error_code ec;
      if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == programm) break;
      ::usleep(1000);
    }
    return pid;
  }
  bool laeuft(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == 0;
  }
  std::vector<pid_t> kinder;
};

TEST_F(DeinstallProzesse, ProcessesRunningFromTheProgramsFoldersAreEndedByTheirPlace) {
  const pid_t lokal = starten(root() / "localappdata" / "Quorvel" / "bin" / "warten", "/bin/sleep", {"60"});
  const pid_t stur = starten(root() / "appdata" / "QUORVEL" / "stur", "/bin/sh",
                             {"-c", "trap '' TERM; while :; do sleep 0.2; done"});
  const pid_t gemeinsam = starten(root() / "programdata" / "Quorvel" / "whisper" / "server", "/bin/sleep", {"60"});
  const pid_t fremd = starten(root() / "localappdata" / "Andere" / "warten", "/bin/sleep", {"60"});

  Json ohne = prozesse_vorab(umg, false);
  EXPECT_TRUE(laeuft(gemeinsam));
  EXPECT_TRUE(laeuft(fremd));
  EXPECT_FALSE(laeuft(lokal));
  // Its folder differs in letter case: on this system another folder.
  EXPECT_TRUE(laeuft(stur));
  EXPECT_EQ(ohne["prozesse"], Json::array({lokal}));

  const pid_t stur2 = starten(root() / "appdata" / "Quorvel" / "stur", "/bin/sh",
                              {"-c", "trap '' TERM; while :; do sleep 0.2; done"});
  Json mit = prozesse_vorab(umg, true);
  EXPECT_FALSE(laeuft(gemeinsam));
  // Deaf to the request: killed after the wait, and listed once.
  EXPECT_FALSE(laeuft(stur2));
  EXPECT_TRUE(laeuft(fremd));
  EXPECT_THAT(mit["prozesse"].get<std::vector<int>>(), ::testing::UnorderedElementsAre(stur2, gemeinsam));
  EXPECT_TRUE(mit["hinweise"].empty());

  // A folder the guard refuses is not searched at all.
  Json bericht = {{"hinweise", Json::array()}, {"prozesse", Json::array()}};
  prozesse_beenden({(root() / "localappdata").string(), (root() / "localappdata" / "Andere").string()}, bericht, umg);
  EXPECT_TRUE(laeuft(fremd));
  EXPECT_TRUE(bericht["prozesse"].empty());
}

TEST_F(DeinstallProzesse, AListedProcessIsNeverSignalledOnceItEnded) {
  const pid_t kind = starten(root() / "localappdata" / "Quorvel" / "kurz", "/bin/sleep", {"60"});
  auto liste = platform::list_processes();
  ASSERT_TRUE(liste.ok());
  std::shared_ptr<platform::ListedProcess> gefunden;
  for (auto& p : liste.value) {
    if (p->pid() == kind) gefunden = p;
  }
  ASSERT_TRUE(gefunden);
  EXPECT_EQ(gefunden->exe(), root() / "localappdata" / "Quorvel" / "kurz");
  ::kill(kind, SIGKILL);
  ::waitpid(kind, nullptr, 0);
  EXPECT_FALSE(platform::signal_listed(*gefunden, false).ok());

  auto kette = platform::own_process_chain();
  ASSERT_TRUE(kette.ok());
  EXPECT_THAT(kette.value, ::testing::IsSupersetOf({static_cast<int>(::getpid()), static_cast<int>(::getppid())}));
}

}  // namespace
}  // namespace quorvel::deinstall
