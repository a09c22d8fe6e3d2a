#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "watch/faden_stapel.h"
#include "watch/qt/wachlauf.h"

class QCoreApplication;

// Stalls of the interface thread from a quarter second on, the ones users
// feel when they click and long before a hang counts: a heartbeat on the
// interface thread, a watcher that samples the interface thread's stack
// while the beat is overdue, and, once it beats again, one line in
// ruckler.log with the stall's length and its most frequent place. The
// watcher never touches a Qt object and never waits for the interface.
namespace quorvel::ruckelwache {

inline constexpr int TAKT_MS = 100;
inline constexpr int PRUEF_MS = 50;
inline constexpr double SCHWELLE_S = 0.25;
inline constexpr int MAX_RAHMEN = 8;
inline constexpr std::uintmax_t LOG_MAX_BYTES = 524288;
inline constexpr const char* LOG_NAME = "ruckler.log";
// Checks further apart than this mean the machine slept, not the interface.
inline constexpr double WACH_LUECKE_S = 1.0;

struct Zaehler {
  long long anzahl = 0;
  double summe_s = 0.0;
  double laengster_s = 0.0;
  bool operator==(const Zaehler&) const = default;
};

// "file.cpp:42 function" per frame, innermost first.
using Stapel = std::vector<std::string>;

// The place field of a line: the entries joined by " < ", or a marker.
std::string ort(const Stapel& stapel);
// The samples of one stall as distinct stacks with how often and when first
// seen: memory stays bounded by the distinct places, and the winner is the
// same as over the full list.
class Proben {
 public:
  // `anzahl` samples of `stapel`, as if taken one after the other now.
  void dazu(const Stapel& stapel, long long anzahl = 1);
  // The sample taken most often; of equals the earliest.
  Stapel sieger() const;
  void leeren();

 private:
  struct Zahl {
    long long anzahl;
    long long erster;
  };
  std::map<Stapel, Zahl> gesehen_;
  long long index_ = 0;
};

Stapel haeufigster(const std::vector<Stapel>& proben);

struct Optionen {
  // Monotonic seconds (default: the steady clock).
  std::function<double()> uhr;
  // The interface thread's stack (default: read by signal); tests give theirs.
  std::function<Stapel(int max_rahmen)> stapel;
  // Local time for the lines (default: now, "%Y-%m-%d %H:%M:%S").
  std::function<std::string()> zeitstempel;
  // After each sample of a running stall (tests follow the watcher by it).
  std::function<void()> nach_probe;
};

class Wache {
 public:
  explicit Wache(Optionen optionen = {});
  ~Wache();
  Wache(const Wache&) = delete;
  Wache& operator=(const Wache&) = delete;

  // On the interface thread after the application object exists. `log_pfad`
  // is a folder or a file in it (crash.log); the log lies in that folder.
  // Without one stalls are only counted. True while it runs.
  bool einrichten(QCoreApplication* app = nullptr,
                  const std::optional<std::filesystem::path>& log_pfad = std::nullopt) noexcept;
  void beenden() noexcept;
  Zaehler zaehler() const;
  void zaehler_zuruecksetzen();
  // The interface thread's stack now: its own frames, else the innermost
  // foreign ones; empty before einrichten. Any thread.
  Stapel stapel_gui(int max_rahmen = MAX_RAHMEN) const noexcept;
  // One heartbeat; the timer does it on the interface thread.
  void schlag() noexcept;
  // Checks done so far; waits until more than `nach` are done or the
  // watcher stopped (tests and benchmarks follow the watcher by this).
  long long pruefungen() const;
  void warte_auf_pruefung(long long nach) const;

 private:
  // One sample: the addresses read from the interface thread, looked up
  // only once the stall is over (each lookup costs a child process), or the
  // entries the test seam gave.
  struct Probe {
    faden_stapel::Adressen adressen;
    Stapel stapel;
    auto operator<=>(const Probe&) const = default;
    bool leer() const { return adressen.empty() && stapel.empty(); }
  };
  struct Gezaehlt {
    long long anzahl = 0;
    long long erster = 0;
  };

  Probe probe() const noexcept;
  void zaehlen(const Probe& probe);
  // The most frequent place of the running stall; its first sample's when
  // no sample had one.
  Stapel ort_des_stalls() const;
  void pruefen() noexcept;
  void stall_beginnt(double herz);
  void melden(double dauer, const Stapel& stapel);
  void log_schreiben(const std::string& zeile);

  Optionen optionen_;
  std::atomic<double> herz_{0.0};
  faden_stapel::Faden gui_;
  std::atomic<bool> gui_gesetzt_{false};
  std::optional<std::filesystem::path> log_pfad_;
  mutable std::mutex lock_;
  Zaehler zaehler_;
  // The watcher's own state, touched by it alone.
  double zuletzt_ = 0.0;
  bool laeuft_ = false;
  double beginn_herz_ = 0.0;
  Probe stapel_;
  // The samples of the running stall by distinct addresses: bounded by the
  // places the thread was seen at.
  std::map<Probe, Gezaehlt> proben_;
  long long proben_index_ = 0;
  wachlauf::Wachlauf lauf_;
};

// The process's watchdog; never destroyed.
Wache& prozess();

}  // namespace quorvel::ruckelwache
