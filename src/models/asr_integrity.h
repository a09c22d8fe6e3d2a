#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "models/downloader/fortschritt.h"
#include "platform/clock.h"

namespace quorvel::platform {
class ByteLock;
}

// Verified model files: a receipt records that the file at one path had the
// expected SHA-256 and size, with the file's fingerprint at that moment. As
// long as the fingerprint holds, the receipt stands in for hashing the file
// again; a missing, damaged or outdated receipt only costs a new check. No
// state in memory; any thread may call these. Beside them the lock that keeps
// two processes from working on one download target at once, and the phase
// hooks of the progress callbacks.
namespace quorvel::asr_integrity {

// A file's state as the file system shows it, without reading it.
struct Fingerprint {
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;  // creation; a rename keeps it
  std::int64_t inode = 0;
  std::int64_t change_time = 0;  // moves with every change, a rename included
  bool operator==(const Fingerprint&) const = default;
};

// The receipt of `path` in the receipts folder `root`: named by the SHA-256
// of the path's comparison form, so every spelling of one path shares it.
std::filesystem::path _receipt(const std::filesystem::path& path, const std::filesystem::path& root);

// Raises std::system_error "Model fingerprint unavailable" for a missing
// file, and for a folder (EISDIR).
Fingerprint _fingerprint(const std::filesystem::path& path);

// True when the receipt of `path` matches `size`, `sha256` (letter case
// counts) and the file as it is now. Reads no file content, writes nothing,
// never raises: quick enough for the interface thread.
bool ready(const std::filesystem::path& path, std::int64_t size, std::string_view sha256,
           const std::filesystem::path& root) noexcept;

inline constexpr std::size_t VERIFY_CHUNK = 4194304;

// True when the file is verified, a receipt then on disk: at once when
// `ready`, else after hashing it once, while `progress` keeps reporting the
// file as complete and gets the real reading progress on its `verify` hook.
// False for a missing file, a folder, another size, another digest (letter
// case ignored) or a file that changed while it was read; never deletes.
// Other system errors, errors of the `phase` hook and the callback's own
// exceptions (its cancel) pass.
bool verify(const std::filesystem::path& path, std::int64_t size, std::string_view sha256,
            const std::filesystem::path& root, const downloader::Progress& progress = {});

// A receipt from the file's present fingerprint, for a file the caller has
// just hashed itself and knows unchanged since; false (and nothing written)
// when the size differs or the system refuses.
bool record_verified(const std::filesystem::path& path, std::int64_t size, std::string_view sha256,
                     const std::filesystem::path& root);

// Renames `src` over `dst` (its errors are raised, then nothing changed) and
// carries a matching receipt of `src` to `dst` when the moved file kept its
// identity; a failure there only leaves `dst` without a receipt.
void move_verified(const std::filesystem::path& src, const std::filesystem::path& dst, std::int64_t size,
                   std::string_view sha256, const std::filesystem::path& root);

// Writes the receipt through a stage file named for this process and
// thread, so concurrent writers never share one and a reader always sees a
// complete receipt. Raises std::system_error.
void _write_receipt(const std::filesystem::path& path, std::int64_t size, std::string_view sha256,
                   const std::filesystem::path& root, const Fingerprint& fingerprint);

// Calls the `phase` hook of `progress` with `state` where it has one; its
// errors pass.
void phase(const downloader::Progress& progress, const std::string& state);

// `target` with the `phase` and `verify` hooks of `source` where `source`
// has them, so a wrapping callback still carries both to their owner.
downloader::Progress relay_phase(const downloader::Progress& source, downloader::Progress target);

struct LockOptionen {
  double timeout = 180.0;  // seconds without a sign of life of the holder
  double tick = 1.0;       // seconds between two attempts
  std::shared_ptr<platform::Clock> uhr;  // empty: the machine's clock
};

// Holds the lock of one download target against every other process (and
// every other handle of this one) while it lives: the first byte of
// `<target>.download.lock`, created with its folder and left on disk. While
// another holder has it, retries every tick, reports (0, 1) to `progress`
// each time, and gives up with DownloadError "blockiert" once the lock
// file's modification time has stood still for longer than the time-out. A
// lock file that cannot be prepared raises DownloadError with the reason of
// the system error. The system drops the lock when the process dies.
class process_lock {
 public:
  explicit process_lock(const std::filesystem::path& target, const downloader::Progress& progress = {},
                        const LockOptionen& optionen = {});
  ~process_lock();
  process_lock(const process_lock&) = delete;
  process_lock& operator=(const process_lock&) = delete;

  // The holder's callback: touches the lock file (the sign of life waiters
  // look for), then reports to `progress`; carries its hooks.
  const downloader::Progress& report() const { return heartbeat_; }

 private:
  std::shared_ptr<platform::ByteLock> sperre_;
  downloader::Progress heartbeat_;
};

}  // namespace quorvel::asr_integrity
