#pragma once

#include <filesystem>
#include <mutex>

#include <nlohmann/json.hpp>

// The dictation telemetry of one recogniser configuration, as far as the
// performance level needs it: a snapshot of its state and the stamp of the
// last level change, kept in the configuration's performance file. Booking
// dictations into it belongs to the telemetry itself, which is not built
// yet: until then the snapshot holds no measurements, so nothing is ever
// adapted against a guess.
namespace quorvel::telemetry {

class PerfTracker {
 public:
  explicit PerfTracker(std::filesystem::path pfad);
  virtual ~PerfTracker() = default;
  PerfTracker(const PerfTracker&) = delete;
  PerfTracker& operator=(const PerfTracker&) = delete;

  virtual nlohmann::ordered_json snapshot() const;
  virtual double last_change_ts() const;
  // Stamps a level change, clears the slow and fast streaks, persists.
  virtual void note_change(double ts);
  // Discards this PC's measurements; lifetime counters and the stamp stay.
  virtual void vergessen();

 private:
  void speichern() const;

  std::filesystem::path pfad_;
  mutable std::mutex lock_;
  double last_change_ts_ = 0.0;
};

}  // namespace quorvel::telemetry
