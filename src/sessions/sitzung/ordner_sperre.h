#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>

namespace quorvel::platform {
class ByteLock;
}

// The one lock of a session folder. Everything that changes a session's
// files takes it: the recording session for as long as it records, each
// writer of sitzung.json (the session, saving, the library, the file
// transcription, the speaker store) for its write, and the clean-up and
// forgetting steps. A folder that is recording therefore refuses the others
// instead of changing under the recording. It is an open-file-description
// lock, so it binds handles, not processes: the recording child and the
// application exclude each other, and so do two handles in one process.
namespace quorvel::sitzung {

inline constexpr const char* SPERR_DATEI = "sitzung.sperre";
// Long enough for another short writer to finish, far too short to wait
// out a recording.
inline constexpr double SPERRE_FRIST_S = 2.0;

// Someone else holds the folder: a session records into it, or another
// writer did not finish within the wait.
class OrdnerBelegt : public std::runtime_error {
 public:
  OrdnerBelegt() : std::runtime_error("Sitzung ist in Benutzung") {}
};

class OrdnerSperre {
 public:
  // Takes the lock of the existing folder `ordner`, waiting at most
  // `frist_s` for another holder. Raises OrdnerBelegt when it stays held,
  // std::system_error when the folder is gone or its lock file cannot be
  // opened.
  explicit OrdnerSperre(std::filesystem::path ordner, double frist_s = SPERRE_FRIST_S);
  ~OrdnerSperre();
  OrdnerSperre(const OrdnerSperre&) = delete;
  OrdnerSperre& operator=(const OrdnerSperre&) = delete;

  const std::filesystem::path& ordner() const { return ordner_; }

 private:
  std::filesystem::path ordner_;
  std::unique_ptr<platform::ByteLock> lock_;
};

// Whether another handle holds `ordner` right now; false for a folder
// without a lock file or one that cannot be asked. Never raises.
bool belegt(const std::filesystem::path& ordner) noexcept;

}  // namespace quorvel::sitzung
