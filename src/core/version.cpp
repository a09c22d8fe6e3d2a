#include "core/version.h"

#include <charconv>

#include "core/paths.h"
#include "core/text/utf8_text.h"
#include "platform/known_folders.h"

namespace quorvel::version {
namespace {

BuildNumber& process_build_number() {
  static BuildNumber number(paths::is_frozen(), paths::app_root(), platform::run_process);
  return number;
}

}  // namespace

BuildNumber::BuildNumber(bool frozen, std::filesystem::path source_root, Runner runner)
    : frozen_(frozen), source_root_(std::move(source_root)), runner_(std::move(runner)) {}

int BuildNumber::value() {
  int known = cache_.load();
  if (known >= 0) return known;
  int counted = count();
  cache_.store(counted);
  return counted;
}

// The packaged build never starts git: no console may flash on a user's PC.
int BuildNumber::count() const {
  if (frozen_) return 0;
  try {
    std::error_code ec;
    auto root = std::filesystem::weakly_canonical(source_root_, ec);
    if (ec) return 0;
    auto result = runner_({"git", {"rev-list", "--count", "HEAD"}, root, std::chrono::seconds(2)});
    if (!result.ok()) return 0;
    std::string_view out = text::strip_utf8(result.value.out);
    if (out.empty()) return 0;
    int number = 0;
    auto [end, error] = std::from_chars(out.data(), out.data() + out.size(), number);
    if (error != std::errc() || end != out.data() + out.size() || out.front() == '-') return 0;
    return number;
  } catch (...) {
    return 0;
  }
}

std::string display_version(bool frozen, const std::optional<std::string>& live, BuildNumber& build) {
  if (frozen) return VERSION;
  if (live == "1") return std::string(LIVE_VERSION) + " in Arbeit";
  int number = build.value();
  if (number == 0) return std::string(VERSION) + "-dev";
  return std::string(VERSION) + ".dev" + std::to_string(number);
}

int build() { return process_build_number().value(); }

std::string display_version() {
  return display_version(paths::is_frozen(), platform::raw_environment_variable("QUORVEL_LIVE"),
                         process_build_number());
}

}  // namespace quorvel::version
