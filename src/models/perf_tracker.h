#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/einstellungen.h"
#include "models/optimizer.h"

// What the user really waits when dictating, measured on the running system
// after every dictation, for one recogniser configuration. The unit is the
// optimizer's: compute seconds for one full 30-second window, so a dictation
// of 8 s costs as much as one of 30 s. The normal case is the median of the
// last values and the worst regular case their p90, so one outlier (a virus
// scanner, a starting game) moves neither. Failed recognitions are counted
// apart and never pass for slowness. The books are kept in the
// configuration's performance file, written at most every ten seconds except
// for the rare events that must reach it at once.
namespace quorvel::telemetry {

using optimizer::FENSTER_S;
using optimizer::_median;
// Above class D's bound a dictation is slow, at or below class C's it is fast.
inline constexpr double T_ZAEH = optimizer::GRENZE_D;
inline constexpr double T_LOCKER = optimizer::GRENZE_C;
inline constexpr int VERLAUF_MIN = 3;
inline constexpr int VERLAUF_MAX = 20;
inline constexpr int CODE_MAX = 50;
inline constexpr int VERLAUF_KURZ = 10;
inline constexpr double SAVE_INTERVAL_S = 10.0;

// Rounds the exact binary value to `stellen` decimals, an exact half to the
// even digit, as the figures have always been written (core's rounding).
double runde(double wert, int stellen);

// Nearest-rank p90; 0.0 for no values.
double _p90(std::vector<double> werte);

// 24 hex digits naming the recogniser configuration the books belong to:
// the first 96 bits of a SHA-256 over the fourteen settings that shape it.
std::string context_key(const config::Quelle& config);

// The default measurement file, "perf.json" in the roaming data folder.
std::filesystem::path PERF_PATH();

// One dictation's outcome in the books.
struct Ausgang {
  std::string code;
  bool kalt = false;
  bool neu = false;
  std::string tor;
};

struct Gesamtbuchung {
  std::string code = "D-000";
  bool kaltstart = false;
  long long neuversuche = 0;
  std::string tor_regel;
};

class PerfTracker {
 public:
  using Uhr = std::function<double()>;
  // An empty path means PERF_PATH(); without a clock the wall clock counts.
  // Restores what the file holds; binding a configuration is the owner's.
  explicit PerfTracker(std::filesystem::path path = {}, Uhr clock = {});
  // Writes what its writer still holds before it goes.
  virtual ~PerfTracker();
  PerfTracker(const PerfTracker&) = delete;
  PerfTracker& operator=(const PerfTracker&) = delete;

  const std::filesystem::path& path() const noexcept { return path_; }

  // From now on the routine, throttled writes go to a writer thread of the
  // tracker's own, so a booking on the dictation's way to the text never
  // waits for the disk; the forced writes of the rare events still land
  // before their call returns. Called once, right after construction.
  void nebenher_schreiben();

  // A copy of the whole state with its derived figures, the same record the
  // file holds.
  virtual nlohmann::ordered_json snapshot() const;
  // Median compute seconds per window of the newest `n` values, and the
  // carried-over real-time factor of an older file, for the expected wait.
  double median(int n = VERLAUF_MAX) const;
  double alt_rtf() const;
  virtual double last_change_ts() const;

  // One recognition: compute seconds for `audio_s` seconds of audio (none
  // counts as one window), or a failure.
  void record_transcribe(double compute_s, std::optional<double> audio_s, bool error = false);
  // One dictation's total wait from key release to the end of insertion.
  void record_gesamt(double dauer_s, const Gesamtbuchung& buchung = {}) noexcept;
  // One model load, apart from compute time.
  virtual void record_load(double load_ms, double wait_ms = 0.0);
  // Empties the per-configuration books when `config` is another
  // configuration than the one they were measured under.
  void bind_context(const config::Quelle& config);

  // A level change: its stamp starts the cooldown, and the values and
  // streaks that caused it are dropped.
  virtual void note_change(double now);
  // Another computer: its window times are gone; lifetime counters, the
  // stamp and the total-wait and outcome books stay.
  virtual void vergessen();

 private:
  // The lock for one booking: what the booking asks to save is written after
  // the lock is given back, so no reader of the books waits for the disk.
  class Buchung;
  struct Auftrag {
    unsigned long long nr = 0;
    std::string text;
    bool sofort = false;  // a forced write, which lands before its call returns
  };
  nlohmann::ordered_json schnappschuss_gesperrt() const;
  double median_gesperrt(int n) const;
  double p90_gesperrt(int n) const;
  double _anteil(long long zaehler) const;
  std::pair<double, std::string> _fehlerbild() const;
  void _load();
  // With the lock held: prepares the file's text when a write is due.
  void _save(bool force = false);
  // Without the lock: writes a prepared text unless a newer one was written.
  void _schreiben(Auftrag auftrag) noexcept;
  // Hands a routine write to the writer thread; false without one.
  bool nebenher_geben(Auftrag& auftrag);

  const std::filesystem::path path_;
  const Uhr clock_;
  mutable std::mutex lock_;
  std::deque<double> verlauf_;
  std::deque<double> t_gesamt_;
  std::deque<double> t_erfolg_;
  std::deque<double> erfolg_zeiten_;
  std::deque<double> t_fehlzeit_;
  std::string messkontext_;
  double zeit_start_ = 0.0;
  double zeit_ende_ = 0.0;
  double load_wait_ms_ = 0.0;
  long long n_laden_ = 0;
  std::deque<Ausgang> ausgaenge_;
  std::deque<std::string> codes_;
  long long n_gesamt_ = 0;
  long long n_kaltstart_ = 0;
  long long n_neuversuch_ = 0;
  double alt_rtf_ = 0.0;
  double load_ms_ = 0.0;
  long long n_samples_ = 0;
  long long errors_ = 0;
  long long error_streak_ = 0;
  long long slow_streak_ = 0;
  long long fast_streak_ = 0;
  double last_change_ts_ = 0.0;
  double last_save_ = 0.0;
  std::optional<Auftrag> ausstehend_;
  unsigned long long auftrag_nr_ = 0;
  std::mutex save_lock_;
  unsigned long long geschrieben_nr_ = 0;  // under save_lock_
  // The writer thread, once `nebenher_schreiben` started it.
  struct Schreiber;
  std::mutex schreiber_lock_;
  std::unique_ptr<Schreiber> schreiber_;
};

}  // namespace quorvel::telemetry
