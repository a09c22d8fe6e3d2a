#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The voice bot's own record of its children, kinder.json, and the end of
// what an earlier run left running. A process counts as ours only when its
// id, program name and start time all match a record; anything else, the
// dictation side's servers included, is never touched.
namespace quorvel::discord_bot::kind {
class Kind;
}

namespace quorvel::discord_bot::pid_datei {

struct Stempel {
  std::string name;  // the program file's name, lower case
  double start = 0;  // seconds since the epoch, to a tenth
};

// The stamp of a running process; none when there is none or it cannot be read.
std::optional<Stempel> prozess_stempel(int pid);

// Rewrites the file with the children that run now (one line of
// {"pid", "name", "start"} objects), through core's atomic helper, so a torn
// file never hides leftovers from the next run. File errors are ignored; the
// write lock's refusal passes.
void pid_merken(const std::filesystem::path& pfad, const std::vector<std::shared_ptr<kind::Kind>>& kinder);

// Ends the recorded processes that still run and match (asked to end, killed
// after 3 s), deletes the file and answers how many it ended. An unreadable
// or broken file answers 0 and stays. Never raises for file or process errors.
int eigene_reste_beenden(const std::filesystem::path& pfad);

}  // namespace quorvel::discord_bot::pid_datei
