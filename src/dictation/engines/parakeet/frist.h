#pragma once

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// Work on a background thread under a deadline, a wait that a cancel mark
// ends within one step, and the owner of every such thread.
namespace quorvel::parakeet {

// Set once, never reset.
class Abbruch {
 public:
  void setzen() { gesetzt_.store(true); }
  bool gesetzt() const { return gesetzt_.load(); }

 private:
  std::atomic<bool> gesetzt_{false};
};
using AbbruchMarke = std::shared_ptr<Abbruch>;

// The clock and the step of the wait; tests hand in their own clock.
struct Uhr {
  std::function<std::chrono::steady_clock::time_point()> jetzt = [] { return std::chrono::steady_clock::now(); };
};
void set_uhr(Uhr uhr);

// Runs `arbeit` on a thread named "parakeet-<was>" and waits for it at most
// `frist` seconds in steps of WACHINTERVALL_S: its result or its error,
// Abgebrochen when `abbruch` is set first, KeineAntwort at the deadline. A
// result that is ready wins over both in the same step. An abandoned run
// is neither joined nor killed here: it runs on and its result is dropped.
void mit_frist(std::function<void()> arbeit, double frist, const std::string& was,
               const AbbruchMarke& abbruch = nullptr);

// The same for work with a result; the box lives as long as the run.
template <class T>
T mit_frist_wert(std::function<T()> arbeit, double frist, const std::string& was,
                 const AbbruchMarke& abbruch = nullptr) {
  auto wert = std::make_shared<std::optional<T>>();
  mit_frist([wert, arbeit = std::move(arbeit)] { wert->emplace(arbeit()); }, frist, was, abbruch);
  return std::move(**wert);
}

// Creates the owner of the runs now. The runtime calls it before it builds
// its environment, so the owner outlives the environment at exit.
void laeufe_einrichten();

// Joins every background run that is still going, finished ones at once.
// Called at exit before the runtime they compute in is torn down.
void laeufe_beenden();

}  // namespace quorvel::parakeet
