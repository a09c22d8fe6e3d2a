#include "models/perf_tracker.h"

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/json_text.h"

namespace quorvel::telemetry {

PerfTracker::PerfTracker(std::filesystem::path pfad) : pfad_(std::move(pfad)) {
  std::string text;
  if (file_ops::read(pfad_, text)) return;
  try {
    const auto daten = json_text::parse(text);
    if (daten.is_object() && daten.value("last_change_ts", nlohmann::ordered_json()).is_number()) {
      last_change_ts_ = daten["last_change_ts"].get<double>();
    }
  } catch (...) {
    // A damaged file counts as no change yet.
  }
}

nlohmann::ordered_json PerfTracker::snapshot() const {
  std::lock_guard lock(lock_);
  return {{"n_samples", 0}, {"n_verlauf", 0}, {"slow_streak", 0}, {"fast_streak", 0},
          {"median_fenster_s", 0.0}, {"alt_rtf", 0.0}, {"last_change_ts", last_change_ts_}};
}

double PerfTracker::last_change_ts() const {
  std::lock_guard lock(lock_);
  return last_change_ts_;
}

void PerfTracker::note_change(double ts) {
  std::lock_guard lock(lock_);
  last_change_ts_ = ts;
  speichern();
}

void PerfTracker::vergessen() {
  std::lock_guard lock(lock_);
  speichern();
}

void PerfTracker::speichern() const {
  std::error_code ec;
  std::filesystem::create_directories(pfad_.parent_path(), ec);
  atomic_file::replace(pfad_, json_text::dump(nlohmann::ordered_json{{"last_change_ts", last_change_ts_}}));
}

}  // namespace quorvel::telemetry
