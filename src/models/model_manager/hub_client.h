#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Our own client of the public model hub's cache: the snapshot of one
// repository at one commit, in the cache layout the hub's tools share
// (`models--<owner>--<name>` with `refs/main`, `blobs/` whose unfinished
// downloads end in ".incomplete", `snapshots/<commit>/` with links into
// `blobs`, and one lock file per blob below `.locks/`). Transfers go through
// the program's one resumable download.
namespace quorvel::model_manager::hub {

// A progress bar the client advances as bytes arrive; the caller's kind
// decides what an advance means.
class Balken {
 public:
  Balken(std::int64_t total, bool disable) : total_(total), disable_(disable) {}
  virtual ~Balken() = default;
  virtual void update(std::int64_t n = 1) { n_ += n; }
  std::int64_t n() const { return n_; }
  std::int64_t total() const { return total_; }
  bool disable() const { return disable_; }

 private:
  std::int64_t total_;
  std::int64_t n_ = 0;
  bool disable_;
};

// Makes the caller's bar for a file of `total` bytes.
using BalkenArt = std::function<std::unique_ptr<Balken>(std::int64_t total)>;

struct Anfrage {
  std::string repo;  // <owner>/<name>
  std::string revision;  // a commit id
  std::string cache_dir;
  std::vector<std::string> allow_patterns;  // "*" matches any run of characters
  BalkenArt balken;
  bool local_files_only = false;  // resolve from the cache alone, no network
};

// The commit is not in the cache and the network was not to be asked.
class NichtImCache : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Returns the snapshot folder. Online it lists the commit's files, fetches
// those matching a pattern that the snapshot lacks (or holds empty or of
// another size) and links them in. Raises NichtImCache, DownloadError and
// the listing's HTTP and transport errors.
std::string snapshot_download(const Anfrage& anfrage);

}  // namespace quorvel::model_manager::hub
