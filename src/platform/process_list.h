#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/result.h"

// All processes of the machine with the program file each runs, for ending
// the program's own processes by where they run from. Each process is held
// by a descriptor taken when it was listed (a pidfd), so a later process
// that got the same id is never signalled; its program file is checked
// again just before a signal.
namespace quorvel::platform {

class ListedProcess {
 public:
  ListedProcess(int pid, int pidfd, std::filesystem::path exe);
  ~ListedProcess();
  ListedProcess(const ListedProcess&) = delete;
  ListedProcess& operator=(const ListedProcess&) = delete;

  int pid() const { return pid_; }
  // The program file, " (deleted)" taken off the kernel's name of a
  // replaced file.
  const std::filesystem::path& exe() const { return exe_; }
  int pidfd() const { return pidfd_; }
  bool ended() const;

 private:
  int pid_;
  int pidfd_;
  std::filesystem::path exe_;
};

// ERROR_CALL_NOT_IMPLEMENTED when the system offers no process descriptors
// or no process table. Processes whose program file cannot be read are
// listed with an empty path.
Result<std::vector<std::shared_ptr<ListedProcess>>> list_processes();

// Every process with its short name as the process table keeps it (the
// first 15 bytes of its program file's name), without opening any process:
// cheap enough for the start of every dictation. ERROR_CALL_NOT_IMPLEMENTED
// when there is no process table.
struct ProcessName {
  int pid;
  std::string name;
};
Result<std::vector<ProcessName>> process_names();

// The calling process and all its ancestors, nearest first.
Result<std::vector<int>> own_process_chain();

// SIGTERM or SIGKILL through the descriptor, after its program file was
// found unchanged; ERROR_INVALID_PARAMETER when it ended or now runs
// another file.
Result<bool> signal_listed(const ListedProcess& process, bool kill);

// Waits until all have ended or `timeout` passed; the ones still running.
std::vector<std::shared_ptr<ListedProcess>> wait_listed(const std::vector<std::shared_ptr<ListedProcess>>& processes,
                                                        std::chrono::milliseconds timeout);

}  // namespace quorvel::platform
