#pragma once

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "dictation/engines/parakeet/konstanten.h"

// Work on a background thread under a deadline, a wait that a cancel mark
// ends within one step, and the owner of every such thread.
namespace quorvel::parakeet {

// Set once, never reset.
class Abbruch {
 public:
  void setzen();
  bool gesetzt() const { return gesetzt_.load(); }

  // Work that cannot look at the mark while it computes (a run inside the
  // runtime) hangs a way to end it on the mark for as long as this lives;
  // setting the mark calls it, at once when the mark is set already.
  class Ender {
   public:
    Ender(Abbruch& abbruch, std::function<void()> beenden);
    ~Ender();
    Ender(const Ender&) = delete;
    Ender& operator=(const Ender&) = delete;

   private:
    Abbruch& abbruch_;
  };

 private:
  std::atomic<bool> gesetzt_{false};
  std::mutex mutex_;  // guards beenden_; held while it is called, so it never outlives its Ender
  std::function<void()> beenden_;
};
using AbbruchMarke = std::shared_ptr<Abbruch>;

// The clock and the step of the wait; tests hand in their own clock.
struct Uhr {
  std::function<std::chrono::steady_clock::time_point()> jetzt = [] { return std::chrono::steady_clock::now(); };
};
void set_uhr(Uhr uhr);

// Runs `arbeit` on a thread named "parakeet-<was>" and waits for it at most
// `frist` seconds in steps of WACHINTERVALL_S: its result or its error,
// Abgebrochen when `abbruch` is set first (also when the run then ended with
// an error, which is what ending it gives), KeineAntwort at the deadline. A
// result that is ready wins over both in the same step. An abandoned run is
// neither joined nor killed here: it runs on, ended only through `abbruch`,
// and its result is dropped.
void mit_frist(std::function<void()> arbeit, double frist, const std::string& was, const AbbruchMarke& abbruch);

// The same for work with a result; the box lives as long as the run.
template <class T>
T mit_frist_wert(std::function<T()> arbeit, double frist, const std::string& was, const AbbruchMarke& abbruch) {
  auto wert = std::make_shared<std::optional<T>>();
  mit_frist([wert, arbeit = std::move(arbeit)] { wert->emplace(arbeit()); }, frist, was, abbruch);
  return std::move(**wert);
}

// Creates the owner of the runs now. The runtime calls it before it builds
// its environment, so the owner outlives the environment at exit.
void laeufe_einrichten();

// Sets the mark of every background run that is still going, so that what
// hangs on it ends, and waits for them at most `hoechstens_s` in all; the
// finished ones are joined. False when a run did not end in that time: it is
// left running, never joined at exit, and whatever it computes in must stay
// for as long as the process lives. Called at exit before the runtime the
// runs compute in is torn down.
bool laeufe_beenden(double hoechstens_s = BEENDEN_HOECHSTENS_S);

}  // namespace quorvel::parakeet
