#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "watch/faden_stapel.h"
#include "watch/qt/wachlauf.h"

class QCoreApplication;

// A frozen interface leaves no trace of its own: the user ends the program
// and no report ever arrives. So a watcher looks at the interface thread's
// heartbeat: from 4 s without one it writes every thread's stack to
// crash.log (Windows calls the window unresponsive after about 5 s, and a
// user who ends it then still leaves the place behind for the next start);
// from 8 s it writes them again, reports the hang with its place and
// queues a notice. One hang gives one of each until the heartbeat returns.
namespace quorvel::haengerwache {

inline constexpr int TAKT_MS = 500;
inline constexpr double PRUEF_S = 0.5;
inline constexpr double VORSTUFE_S = 4.0;
inline constexpr double GRENZE_S = 8.0;
inline constexpr double RUHE_S = 2.5;
// Checks further apart than this mean the machine slept.
inline constexpr double SCHLAF_S = PRUEF_S * 5 > RUHE_S ? PRUEF_S * 5 : RUHE_S;

struct Zaehler {
  long long haenger = 0;
  long long vorstufe = 0;
  bool operator==(const Zaehler&) const = default;
};

struct Optionen {
  // Monotonic seconds (default: the steady clock).
  std::function<double()> uhr;
  // Pause between checks (default PRUEF_S); tests check faster.
  std::optional<double> pruef_s;
  // The interface thread's place (default: read by signal).
  std::function<std::string()> gui_stelle;
  // Every thread's stacks in the crash-log shape (default: read by signal).
  std::function<std::string()> stapel;
  std::function<std::string()> zeitstempel;
  std::function<void(const std::string& kennung, const std::map<std::string, double>& zahlen)> melden;
  std::function<void()> hinweis;
  // The stutter watchdog, started and stopped alongside (default: the
  // process's).
  std::function<void(QCoreApplication& app, const std::optional<std::filesystem::path>& crash_log)> mitstarten;
  std::function<void()> mitbeenden;
};

// The header line of a hang block: "<stamp>  Haenger: Oberflaeche seit <s> s
// ohne Herzschlag", seconds rounded half to even.
std::string kopfzeile(const std::string& zeitstempel, double dauer);

class Wache {
 public:
  explicit Wache(Optionen optionen = {});
  ~Wache();
  Wache(const Wache&) = delete;
  Wache& operator=(const Wache&) = delete;

  // Interface thread, after the application object exists. Without a
  // crash.log hangs are still reported and noticed. True while it runs.
  bool einrichten(QCoreApplication* app = nullptr,
                  const std::optional<std::filesystem::path>& crash_log = std::nullopt) noexcept;
  void beenden() noexcept;
  // The interface thread's innermost own place now, or "". Any thread.
  std::string gui_stelle() const noexcept;
  void schlag() noexcept;
  Zaehler zaehler() const noexcept;
  long long pruefungen() const { return lauf_.pruefungen(); }
  void warte_auf_pruefung(long long nach) const { lauf_.warte_auf_pruefung(nach); }

 private:
  void pruefen() noexcept;
  void stapel_schreiben(double dauer) noexcept;
  void melden(double dauer) noexcept;

  Optionen optionen_;
  std::atomic<double> herz_{0.0};
  std::atomic<bool> gemeldet_{false};
  std::atomic<bool> vorstufe_{false};
  faden_stapel::Faden gui_;
  std::atomic<bool> gui_gesetzt_{false};
  std::optional<std::filesystem::path> crash_log_;
  std::atomic<long long> haenger_{0};
  std::atomic<long long> vorstufen_{0};
  double zuletzt_ = 0.0;
  wachlauf::Wachlauf lauf_;
};

// The process's watchdog; never destroyed.
Wache& prozess();

}  // namespace quorvel::haengerwache
