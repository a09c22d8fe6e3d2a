#pragma once

#include <spawn.h>
#include <sys/prctl.h>
#include <sys/types.h>

#include <string>
#include <vector>

extern char** environ;

// Helper processes of tests: this test binary started again, and the orphans
// its children leave.
namespace quorvel::testing {

// Starts this test binary again with one more environment entry, for a
// helper that acts while static objects are set up (it only lists the tests
// should it return). Spawned, not forked: this process runs threads, and a
// forked copy of it may only make bare system calls. -1 when the start fails.
inline pid_t helfer_starten(const std::string& eintrag) {
  std::vector<std::string> umgebung{eintrag};
  for (char** e = environ; *e != nullptr; ++e) umgebung.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : umgebung) envp.push_back(e.data());
  envp.push_back(nullptr);
  char programm[] = "/proc/self/exe";
  char name[] = "helper";
  char liste[] = "--gtest_list_tests";
  char* argv[] = {name, liste, nullptr};
  pid_t pid = -1;
  return ::posix_spawn(&pid, programm, nullptr, nullptr, argv, envp.data()) == 0 ? pid : -1;
}

// While it lives, the orphans of a helper come back to this process instead
// of to init, so the test can reap them and read how they ended.
class WaisenAuffangen {
 public:
  WaisenAuffangen() {
    ::prctl(PR_GET_CHILD_SUBREAPER, &vorher_);
    ok_ = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
  }
  ~WaisenAuffangen() { ::prctl(PR_SET_CHILD_SUBREAPER, vorher_); }
  WaisenAuffangen(const WaisenAuffangen&) = delete;
  WaisenAuffangen& operator=(const WaisenAuffangen&) = delete;
  bool ok() const { return ok_; }

 private:
  int vorher_ = 0;
  bool ok_ = false;
};

}  // namespace quorvel::testing
