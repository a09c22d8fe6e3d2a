#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class QCoreApplication;
class QJSEngine;
class QTimer;

// Every collection on the interface thread. The script engines of the
// interface keep garbage that only a collection frees, and the C allocator
// keeps freed pages until it is told to give them back; a released model of
// 1.6 GB that stays resident makes an 8 GB machine page. So workers never
// collect themselves: they ask the interface thread and wait briefly, and the
// interface thread also collects on its own timer at quiet moments.
//
// The guard's decisions follow a generational collector (young and full
// collections, a frozen set); here a full collection is a garbage collection
// of every registered script engine followed by handing freed memory back
// to the system, the young count is always 0 and freezing does nothing.
namespace quorvel::sammelwache {

inline constexpr int TAKT_MS = 250;
inline constexpr double VOLL_TAKT_S = 300.0;
inline constexpr double VOLL_SPAETESTENS_S = 1200.0;
inline constexpr long long STAU_MELDEN_AB = 2000000;
inline constexpr double FRIEREN_ERNEUERN_S = 3600.0;
inline constexpr long long SCHWELLE_MIN = 700;
inline constexpr long long SCHWELLE_ERSATZ = 2000;
inline constexpr double WARTEN_S = 2.0;

// What the guard needs of a collector. Any operation may raise.
class Sammler {
 public:
  virtual ~Sammler() = default;
  virtual bool automatisch() = 0;
  virtual void automatisch_setzen(bool an) = 0;
  virtual void alles_sammeln() = 0;
  virtual void jung_sammeln() = 0;
  // New objects since the last young collection.
  virtual long long jung_anzahl() = 0;
  // The count at which the collector would start by itself; 0 for none.
  virtual long long jung_schwelle() = 0;
  virtual void einfrieren() = 0;
  virtual void auftauen() = 0;
};

class Wache {
 public:
  // `uhr`: monotonic seconds, for the tick's decisions. A worker's wait in
  // sammeln is real time.
  explicit Wache(Sammler& sammler, std::function<double()> uhr = {});
  ~Wache();
  Wache(const Wache&) = delete;
  Wache& operator=(const Wache&) = delete;

  // On the interface thread, right after the application object exists
  // (none: the one that exists). True when the guard stands.
  bool einrichten(QCoreApplication* app = nullptr) noexcept;
  // True while no recording and no dictation runs; a due timed full
  // collection waits for it until VOLL_SPAETESTENS_S.
  void ruhig_setzen(std::function<bool()> pruefer) noexcept;
  // A full collection, from any thread: true once it has run (a worker: the
  // interface thread has completed it), false on time-out or failure.
  bool sammeln(double warten = WARTEN_S) noexcept;
  // One line when very many new objects piled up without a collection.
  void stau_pruefen() noexcept;
  bool eingerichtet() const noexcept;
  // "jung", "voll", "wieder_an", "voll_takt", "auftauen" and "voll_runde".
  std::map<std::string, long long> zaehler() const;
  // The timer's work; public so tests can tick on their clock.
  void takt() noexcept;

 private:
  void voll_sammeln(bool alles);
  void zaehlen(const char* was);
  bool ruhig_jetzt() noexcept;

  Sammler& sammler_;
  std::function<double()> uhr_;
  mutable std::mutex zustand_;
  std::condition_variable voll_erledigt_;
  std::map<std::string, long long> zaehler_;
  long long voll_runde_ = 0;
  std::atomic<bool> eingerichtet_{false};
  std::thread::id gui_ident_;
  long long schwelle_ = SCHWELLE_ERSATZ;
  QTimer* timer_ = nullptr;
  std::atomic<bool> voll_angefragt_{false};
  std::atomic<bool> stau_gemeldet_{false};
  double letzte_voll_ = 0.0;
  double gefroren_um_ = 0.0;
  std::mutex ruhig_sperre_;
  std::function<bool()> ruhig_;
};

// The process's guard over the registered script engines; never destroyed.
Wache& prozess();

// A script engine whose heap the full collections cover, until it is gone.
// Interface thread.
void engine_anmelden(QJSEngine* engine);

// The process guard's operations.
bool einrichten(QCoreApplication* app = nullptr) noexcept;
void ruhig_setzen(std::function<bool()> pruefer) noexcept;
bool sammeln(double warten = WARTEN_S) noexcept;
void stau_pruefen() noexcept;
bool eingerichtet() noexcept;
std::map<std::string, long long> zaehler();

}  // namespace quorvel::sammelwache
