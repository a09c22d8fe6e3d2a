#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/process.h"

// The one source of the program's version.
namespace quorvel::version {

// Release number, raised by hand at real releases only.
inline constexpr const char* VERSION = "1.0.68";
// The development target, shown only in the live mode.
inline constexpr const char* LIVE_VERSION = "1.0.69";

// The commit count of the source repository in a development run, 0 when it
// cannot be had and always 0 in the packaged build. Counted on the first
// request (which may wait up to 2 s for git) and kept for the process.
int build();

// "1.0.68" packaged; "1.0.69 in Arbeit" in the live mode (QUORVEL_LIVE is
// "1"); else "1.0.68.dev<build>", or "1.0.68-dev" without a build number.
std::string display_version();

// The build number with its cache, for one way of running git.
class BuildNumber {
 public:
  using Runner = std::function<platform::Result<platform::ProcessOutput>(const platform::ProcessRequest&)>;

  BuildNumber(bool frozen, std::filesystem::path source_root, Runner runner);

  // Counts once; a 0 is kept like any other answer.
  int value();

 private:
  int count() const;

  bool frozen_;
  std::filesystem::path source_root_;
  Runner runner_;
  std::atomic<int> cache_{-1};
};

// The display form for a run of that kind; `live` is QUORVEL_LIVE.
std::string display_version(bool frozen, const std::optional<std::string>& live, BuildNumber& build);

}  // namespace quorvel::version
