#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/child_process.h"
#include "scoped_env.h"
#include "ci_pflicht.h"

// A desktop of the tests' own: an Xvfb server on a free display number, a
// session bus with the accessibility bus behind it, and the tests' target
// program on it. Everything it starts ends with it, also when a test fails.
namespace quorvel::testing {

// Waits (bounded, never for ordering) until `done` holds; false on time-out.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));

class TargetProgram {
 public:
  TargetProgram(std::shared_ptr<platform::Child> child, std::filesystem::path socket);
  ~TargetProgram();
  // One command's answer; none when the program does not answer.
  std::optional<std::string> ask(const std::string& command);
  int pid() const { return child_->pid(); }
  // The X window of the field's window.
  unsigned long window(const std::string& field);
  // Focuses the field and waits until its window has the input focus.
  bool focus(const std::string& field, const std::function<unsigned long()>& foreground);
  std::string text(const std::string& field) { return ask("text " + field).value_or("<no answer>"); }

 private:
  bool connect();
  std::shared_ptr<platform::Child> child_;
  std::filesystem::path socket_path_;
  int fd_ = -1;
};

class XSession {
 public:
  // Starts the server (and the buses when `with_accessibility`, a window
  // manager when `with_window_manager`); null with the reason in `why_not`
  // when that cannot be done here.
  static std::unique_ptr<XSession> start(bool with_accessibility, std::string& why_not,
                                         bool with_window_manager = false);
  ~XSession();

  const std::string& display() const { return display_; }
  const std::filesystem::path& folder() const { return folder_; }
  // The target program, with accessibility on; null when it does not come up.
  std::unique_ptr<TargetProgram> start_target();
  // The same target, run from a copy whose file is called `file_name`, as
  // another program would be.
  std::unique_ptr<TargetProgram> start_target_as(const std::string& file_name);
  // This program's clipboard side on the server (the same commands'
  // protocol); null when it does not come up.
  std::unique_ptr<TargetProgram> start_clipboard_side();
  // Runs an X tool of this session (setxkbmap, ...); true when it succeeded.
  bool run_tool(const std::string& program, const std::vector<std::string>& arguments);
  // Ends the server at once, as a crashed or closed display does.
  void kill_server();

 private:
  bool start_window_manager(std::string& why_not);

 private:
  XSession() = default;
  std::unique_ptr<TargetProgram> start_program(const char* program, const std::string& name,
                                               std::vector<std::pair<std::string, std::string>> set = {});
  std::filesystem::path folder_;
  std::shared_ptr<platform::Child> server_;
  std::shared_ptr<platform::Child> bus_;
  std::shared_ptr<platform::Child> window_manager_;
  std::string display_;
  std::optional<ScopedEnv> display_env_;
  std::optional<ScopedEnv> bus_env_;
  std::optional<ScopedEnv> a11y_env_;
};

// Where the X server cannot start the test is skipped with the reason,
// except under CI, where Xvfb is installed and a skip would hide that the
// desktop went untested.
inline bool x_required() { return im_ci(); }

}  // namespace quorvel::testing

// Ends the current test when `session` is null: a skip with `why_not`, or a
// failure under CI.
#define QUORVEL_SKIP_WITHOUT_X(session, why_not)                          \
  do {                                                                   \
    if (!(session)) {                                                    \
      if (::quorvel::testing::x_required()) FAIL() << (why_not);         \
      GTEST_SKIP() << (why_not);                                         \
    }                                                                    \
  } while (false)
