#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// A cancellable one-shot timer on a thread of its own, and the factory the
// phone notes service takes its timers from (a test passes one on its
// virtual clock). Qt-free.
namespace quorvel::handy::dienst {

class Wecker {
 public:
  virtual ~Wecker() = default;
  // After this, the action does not start any more.
  virtual void abbrechen() = 0;
};

using WeckerFabrik = std::function<std::unique_ptr<Wecker>(double sekunden, std::function<void()> aktion)>;

// The default: a thread that waits for the moment or the cancel; the
// destructor cancels and joins, so no timer outlives its owner.
class FadenWecker final : public Wecker {
 public:
  FadenWecker(double sekunden, std::function<void()> aktion);
  ~FadenWecker() override;
  void abbrechen() override;

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool abgebrochen_ = false;
  std::thread t_;
};

WeckerFabrik faden_wecker();

}  // namespace quorvel::handy::dienst
