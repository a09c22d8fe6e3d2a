#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The statistics as the dictation records see them: one shared object per
// process, bound to one account. The durable figures (per-day counts, streaks,
// badges) are not here yet: this object books nothing and keeps its one-time
// action markers for the run only.
namespace quorvel::stats {

// The one-time action marker of a history export.
inline constexpr std::string_view MERKER_EXPORT = "export";

class Stats {
 public:
  // `key` is stored trimmed and lower-cased; empty: the device-local figures.
  explicit Stats(std::string_view key = {});
  virtual ~Stats() = default;

  // The account the figures belong to (`_key`).
  const std::string& key() const { return _key; }

  // Books one dictation on the day of `ts` (none: now). Nothing yet.
  virtual void record(long long words, double duration = 0.0, std::optional<double> ts = std::nullopt,
                      const std::optional<std::vector<double>>& activity_ts = std::nullopt);

  // A copy of the day map for the account sync; no days are kept yet.
  virtual nlohmann::ordered_json raw_days() const { return nlohmann::ordered_json::object(); }

  // For each day with speech of the last 90 days the moment of that speech,
  // never the time of a sync. The durable day figures are not kept yet, so
  // there are none.
  virtual std::vector<double> activity_times() const { return {}; }

  // Sets a one-time marker (trimmed); false for an empty id or one already set.
  virtual bool merker_setzen(std::string_view id);

 private:
  std::string _key;
  std::mutex sperre_;
  std::set<std::string> merker_;
};

// The shared object; the same for every caller until `binden` replaces it.
std::shared_ptr<Stats> get();

// Makes `stats` the shared object (the binding to another account).
void binden(std::shared_ptr<Stats> stats);

}  // namespace quorvel::stats
