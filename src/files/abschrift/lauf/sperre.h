#pragma once

#include "files/abschrift/fehler.h"

#include <filesystem>
#include <memory>
#include <string>

namespace quorvel::platform {
class ByteLock;
}

// One run at a time per recording: two jobs on the same sources would share
// the WAV's part file and the recognition's folder. A lock in this process
// for the id, and an open-file-description lock in the folder for other
// processes (the headless converter). Waiting gives way to a cancel.
namespace quorvel::abschrift::lauf {

inline constexpr const char* LAUF_SPERRE = "abschrift.sperre";

class LaufSperre {
 public:
  // Creates `ordner`. Raises KonverterAbbruch when cancelled while waiting,
  // std::system_error when the lock file cannot be opened.
  LaufSperre(const std::filesystem::path& ordner, const std::string& kennung, const fehler::AbbruchArg& abbruch);
  ~LaufSperre();
  LaufSperre(const LaufSperre&) = delete;
  LaufSperre& operator=(const LaufSperre&) = delete;

 private:
  std::string kennung_;
  std::unique_ptr<platform::ByteLock> datei_;
};

}  // namespace quorvel::abschrift::lauf
