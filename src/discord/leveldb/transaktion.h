#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "discord/leveldb/js_wert.h"

// The one way this program changes Discord's Local Storage: our key
// binding (and the push-to-talk sounds) put in or taken out by one appended
// write batch under LevelDB's own lock, with a backup, a receipt that proves
// the entry ours, a verification and a cut-back of the log on failure.
namespace quorvel::discord::leveldb {

inline constexpr std::size_t BACKUPS_KEPT = 3;
inline constexpr const char* BACKUPS_ORDNER = "backups";

struct Ergebnis {
  bool ok = false;
  bool owned = false;
  // The backup folder of a written run; empty when nothing was written.
  std::string backup;
  // A push-to-mute binding on F24 the user made already stands.
  std::optional<std::u16string> fremd;
  JsWert binding;
  // A failure's code: one of PUBLIC_ERRORS or "storage".
  std::string error;
};

// `check_stopped` raises when the work must stop; it is asked before
// anything, right after the lock is taken and right before the append.
using StopCheck = std::function<void()>;

// Never raises: every failure becomes ok false with its code.
Ergebnis outcome(const std::string& mode, const std::filesystem::path& target,
                 const std::filesystem::path& receipt_file, const StopCheck& check_stopped) noexcept;
// The work itself; raises ProfileError, the stop check's error or a file error.
Ergebnis run(const std::string& mode, const std::filesystem::path& target, const std::filesystem::path& receipt_file,
             const StopCheck& check_stopped);

// The stored receipt, none when there is no file; ProfileError "storage"
// for a file that is not UTF-8 JSON.
std::optional<JsWert> read_receipt(const std::filesystem::path& path);

// Deletes all but the newest `keep` of our own backups in `folder`.
void prune_backups(const std::filesystem::path& folder, std::size_t keep = BACKUPS_KEPT) noexcept;

}  // namespace quorvel::discord::leveldb
