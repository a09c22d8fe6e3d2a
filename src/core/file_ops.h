#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

// The file operations besides atomic replacement. Each writing one checks its
// target against the write lock first (raising schreibsperre::SperreVerletzt
// before anything is touched), then reports the operating system's answer as
// an error code; none throws a file error.
namespace quorvel::file_ops {

enum class Op { Read, Append, CreateDirectories, Rename, Remove, RemoveAll, Copy, Write, Link };

// The whole content of `source` into `content` (left alone on failure);
// no_such_file_or_directory when it is missing.
std::error_code read(const std::filesystem::path& source, std::string& content);

// The same block by block, at most `block` bytes each, for files too large
// to hold: `each` sees every block in order; after an error it has seen only
// part of the file.
std::error_code read_each(const std::filesystem::path& source, std::size_t block,
                          const std::function<void(std::string_view)>& each);

// At most the first `hoechstens` bytes of `source` into `content` (a file's
// head, for telling its kind); the seam sees Op::Read.
std::error_code read_head(const std::filesystem::path& source, std::size_t hoechstens, std::string& content);

// Appends `bytes` in one write to `target`, creating the file when missing;
// `durable` forces them to the disk before returning.
std::error_code append(const std::filesystem::path& target, std::string_view bytes,
                       bool durable = false);

// A file written block by block as the bytes arrive (a download's part
// file). Opening checks the write lock; the opening and every block pass the
// fault seam as Op::Write. Closed by close() or at the end of its life.
class Writer {
 public:
  Writer() = default;
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Opens `target`, created when missing: `append` keeps its bytes and
  // writes behind them, otherwise it is emptied first. Without
  // `links_folgen` a link at `target` is refused (ELOOP), never written
  // through.
  std::error_code open(const std::filesystem::path& target, bool append, bool links_folgen = true);
  // Opens the file named like `target` inside the open folder `ordner_fd`
  // (which `target` names for the write lock and the fault seam), emptied,
  // never through a link.
  std::error_code open_in(int ordner_fd, const std::filesystem::path& target);
  std::error_code write(std::string_view bytes);
  std::error_code close();

 private:
  int fd_ = -1;
  std::filesystem::path target_;
};

// Creates `folder` with all missing parents. An existing folder is fine; a
// file of that name (or in the way) is an error.
std::error_code create_directories(const std::filesystem::path& folder);

// Creates the folder named like `folder` (which names it for the write lock
// and the fault seam) inside the open folder `ordner_fd`, never through a
// link on the way; an existing entry of that name is left for the caller's
// open to judge.
std::error_code create_directory_in(int ordner_fd, const std::filesystem::path& folder);

// Creates `folder` with all missing parents and makes the folder itself
// private to this user (0700, an existing one tightened). A link in its
// place is refused, never followed, and so is a folder of another
// user (EPERM): files kept there are meant for this user's eyes only.
std::error_code create_private_directory(const std::filesystem::path& folder);

// Renames `from` to `to`, replacing `to`. Both ends are checked: moving a
// file out of a real folder changes that folder as much as a removal.
std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames `from` to `to` only when nothing is at `to` (file_exists
// otherwise), as Windows renames do; both ends are checked.
std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes a file, a link (never its target) or an empty folder.
std::error_code remove(const std::filesystem::path& target);

// Removes a folder tree; links met inside are removed as links, never entered.
std::error_code remove_all(const std::filesystem::path& target);

enum class Existing { Fail, Replace };

// Copies the content of the file `from` to `to`.
std::error_code copy_file(const std::filesystem::path& from, const std::filesystem::path& to,
                          Existing existing = Existing::Fail);

// To be called before a database file is opened: raises SperreVerletzt for
// a database inside a real data folder.
void check_database_open(const std::filesystem::path& database);

// The reason text of a failed operation: the error kind (its errno name),
// ": " and the system's message; with `path`, its code and the path follow.
std::string reason(const std::error_code& ec, const std::filesystem::path& path = {});

// A second name `link` for the existing file `existing`; an entry at `link`
// is never replaced (file_exists). The seam sees Op::Link with `link`.
std::error_code hard_link(const std::filesystem::path& existing, const std::filesystem::path& link);

// Creates `target` exclusively (file_exists when any entry has the name,
// a link included) and writes `bytes` into it; `durable` forces them to the
// disk before closing. `created` tells whether the file now exists, so a
// caller can remove what a failed write left. The seam sees Op::Write with
// `target` before the creation and again before the bytes go in.
std::error_code write_new(const std::filesystem::path& target, std::string_view bytes, bool durable,
                          bool& created);

// Test seam, as atomic_file's: a non-empty code makes the operation fail with
// it after the write lock's check and before anything is touched. Renames
// show the seam their source.
using FaultInjector = std::function<std::error_code(Op, const std::filesystem::path& target)>;
void set_fault_injector(FaultInjector injector);

}  // namespace quorvel::file_ops
