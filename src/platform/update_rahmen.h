#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The installer framework's client side. No framework of that kind exists
// here, so it is ours: a JSON feed names the newest full release, packages
// land in `<root>/packages` beside the running version's `<root>/current`,
// and "wait for exit, then apply" starts our small update program, which
// waits for this process to end, checks the package against the feed's
// SHA-256 and puts it in place of `current`.
namespace quorvel::platform {

// The offered full release as the feed names it.
struct UpdateFreigabe {
  std::string version;
  std::string datei;  // a bare file name
  std::int64_t groesse = 0;
  std::string sha256;  // as the feed writes it
};

struct UpdateOptionen {
  bool aeltere_erlaubt = true;  // a feed naming an older version offers it
  int hoechstens_deltas = 10;   // delta packages before the full one (this feed has full packages only)
};

// How the manager reaches the feed: the caller's HTTP client. `holen` gives
// the body of a GET (and raises on any failure); `laden` puts the file at
// `url` under `ziel`, resumably, verified against size (0: unknown) and
// SHA-256, reporting (done, total) bytes, and raises on any failure.
struct UpdateTransport {
  std::function<std::string(const std::string& url)> holen;
  std::function<void(const std::string& url, const std::filesystem::path& ziel, const std::string& sha256,
                     std::int64_t groesse, const std::function<void(std::int64_t, std::int64_t)>& fortschritt)>
      laden;
};

class UpdateManager {
 public:
  virtual ~UpdateManager() = default;
  // Nothing when the feed offers no other release; raises when the feed
  // cannot be read.
  virtual std::optional<UpdateFreigabe> check() = 0;
  // Blocks until the package lies verified in the package folder; a complete
  // verified file already there is taken as it is. `fortschritt` gets the
  // fraction 0..1; none reports nothing. Raises on failure.
  virtual void download(const UpdateFreigabe& freigabe, const std::function<void(double)>& fortschritt) = 0;
  // Starts the update program for `freigabe` and returns at once; it waits
  // for this process to end. `still`: no window of its own; `neustart`: the
  // new version is started afterwards. Raises when it cannot be started.
  virtual void wait_exit_then_apply(const UpdateFreigabe& freigabe, bool still, bool neustart) = 0;
};

// The feed's address below `basis_url`.
inline constexpr const char* FEED_DATEI = "feed.json";
// The update program's file name inside the installation root.
inline constexpr const char* UPDATE_PROGRAMM = "quorvel-update";

// Reads the feed {"version", "datei", "groesse", "sha256"}; raises
// std::runtime_error on anything else.
UpdateFreigabe feed_lesen(const std::string& text);
// The three numbers of a version text, each read from its leading digits.
std::vector<long long> update_version_zahlen(const std::string& v);

// The manager of the installation at `wurzel` (which holds `current` and
// `packages`) whose running version is `installiert`. `programm` is the
// update program; empty: `<wurzel>/quorvel-update`.
std::unique_ptr<UpdateManager> update_manager(std::string basis_url, std::filesystem::path wurzel,
                                              std::string installiert, UpdateOptionen optionen,
                                              UpdateTransport transport, std::filesystem::path programm = {});

// The update program's work, for its entry point: waits until process `pid`
// has ended, checks `paket` against `sha256`, unpacks it (a tar archive) to
// `<wurzel>/current.neu` and swaps it in for `current`; with `neustart` the
// program `current/<starten>` is started. 0 on success, else a code:
// 2 bad arguments, 3 checksum, 4 unpacking, 5 swapping, 6 restart.
int update_programm_lauf(const std::vector<std::string>& argumente);

}  // namespace quorvel::platform
