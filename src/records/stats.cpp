#include "records/stats.h"

#include "core/text/utf8_text.h"

namespace quorvel::stats {
namespace {

std::mutex& geteilt_sperre() {
  static std::mutex m;
  return m;
}

std::shared_ptr<Stats>& geteilt() {
  static std::shared_ptr<Stats> s = std::make_shared<Stats>();
  return s;
}

}  // namespace

Stats::Stats(std::string_view key) : _key(text::lower_utf8(text::strip_utf8(key))) {}

void Stats::record(long long, double, std::optional<double>, const std::optional<std::vector<double>>&) {}

bool Stats::merker_setzen(std::string_view id) {
  const std::string sauber(text::strip_utf8(id));
  if (sauber.empty()) return false;
  const std::lock_guard lock(sperre_);
  return merker_.insert(sauber).second;
}

std::shared_ptr<Stats> get() {
  const std::lock_guard lock(geteilt_sperre());
  return geteilt();
}

void binden(std::shared_ptr<Stats> stats) {
  const std::lock_guard lock(geteilt_sperre());
  geteilt() = stats ? std::move(stats) : std::make_shared<Stats>();
}

}  // namespace quorvel::stats
