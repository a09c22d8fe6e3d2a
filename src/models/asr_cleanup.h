#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/einstellungen.h"

// Removal of model files that a recogniser change made obsolete, one file at
// a time and only strictly inside one model folder of the program. Nothing
// is ever deleted through a symbolic link, and the file deleted is the file
// that was checked: it is opened once without following links, its open
// handle's path is compared with the checked one, the path is checked again
// while the handle pins the file, and the unlink goes through the parent
// folder after comparing device and inode. A file that another descriptor
// holds open is left in place (the caller retries at a later start).
namespace quorvel::asr_cleanup {

// A refusal. It is a system error so that callers collecting system errors
// collect refusals too; its text is the sentence alone.
class UnsafePath : public std::system_error {
 public:
  explicit UnsafePath(std::string satz);
  const char* what() const noexcept override { return satz_.c_str(); }

 private:
  std::string satz_;
};

// The comparison form of a path: absolute, "." and ".." collapsed, in this
// platform's path shape (no case folding here, where it would merge files).
// Resolves no links and touches no disk.
std::string _normal(const std::filesystem::path& path);

// Raises UnsafePath when `path` lies outside or at `root`, when it, the root
// or any folder above or between them is a symbolic link (with `file_link`,
// the path itself may be one), or, without `file_link`, when resolving its
// links leads elsewhere. Status reads that fail otherwise raise their system
// error. The path need not exist.
void _validate(const std::filesystem::path& path, const std::filesystem::path& root, bool file_link = false);

// Deletes the one file (with `file_link`, the link itself, reported as 0
// bytes) and returns the bytes removed, read through the open descriptor;
// none when nothing was there at the first look. Raises UnsafePath for every
// refusal, and the system error of a failing call; a file another descriptor
// holds open raises EBUSY and stays.
std::optional<std::int64_t> _remove(const std::filesystem::path& path, const std::filesystem::path& root,
                                    bool file_link = false);

// `_remove` for a download lock file while this process holds its lock. The
// other descriptors of it are waiters, which check after acquiring that the
// path still names their file, so they do not keep it.
std::optional<std::int64_t> _remove_held_lock_file(const std::filesystem::path& path,
                                                   const std::filesystem::path& root);

// One file to remove: whether the path itself is a link to go as a link,
// and the hub blob it belongs to, if any.
struct Kandidat {
  std::filesystem::path path;
  bool link = false;
  std::optional<std::filesystem::path> target;
};

// `path`, its partial download and its receipt in the models folder `root`.
std::vector<std::filesystem::path> _companions(const std::filesystem::path& path, const std::filesystem::path& root);

// The files of one hub-cache repository of the legacy models, worked out in
// full before anything is locked or removed; UnsafePath for a layout that is
// too large or links anywhere but into the repository's own blobs.
std::vector<Kandidat> _ct2_files(const std::filesystem::path& repo, const std::filesystem::path& root);

// After the switch to the full profile: removes the turbo models' files
// from the own models folder, one known file at a time, never waiting for a
// lock. Returns a fresh {removed_bytes, pending, error,
// previous_files_removed}; whatever could not be done now is pending for a
// later run, and no failure leaves the call.
nlohmann::ordered_json cleanup_legacy(const config::Quelle& cfg);

// One large-v3 target: the GGML file or the CTranslate2 folder, the models
// folder it lies in, and the files to unlink in order.
struct Ziel {
  std::filesystem::path pfad;
  std::filesystem::path root;
  std::vector<std::filesystem::path> dateien;
  bool ordner = false;  // the folder itself goes once it is empty
};
// The own models folder's two targets, then the shared folder's.
std::vector<Ziel> _full_ziele();

// After the return to the previous recogniser: removes the large-v3 files
// from the own and the shared models folder, except a file or folder the
// user set as an expert model. Returns a fresh {removed_bytes, pending,
// error}; a file still open elsewhere stays for the next call, and no
// failure leaves the call.
nlohmann::ordered_json cleanup_full(const config::Quelle& cfg);

}  // namespace quorvel::asr_cleanup
