#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

// Time for everything that waits: the machine's monotonic clock, or a virtual
// clock that tests advance, so waits of seconds run in microseconds and the
// same way every time.
namespace quorvel::platform {

using Micros = std::chrono::microseconds;

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time since an arbitrary start.
  virtual Micros now() = 0;
  virtual void sleep_for(Micros duration) = 0;
  // Waits on `cv` (with `lock` held on entry and on return) until `ready`
  // answers true or `timeout` has passed; returns `ready()` at the end.
  virtual bool wait_for(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                        Micros timeout, const std::function<bool()>& ready) = 0;

  // Wall-clock time in Unix seconds with a fraction: what expiries and
  // time stamps are measured in, where the monotonic time serves waits. The
  // machine's unless a clock says otherwise.
  virtual double wall_seconds();

  double seconds() { return std::chrono::duration<double>(now()).count(); }
};

class SystemClock final : public Clock {
 public:
  Micros now() override;
  void sleep_for(Micros duration) override;
  bool wait_for(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Micros timeout,
                const std::function<bool()>& ready) override;
};

// Time moves only when someone sleeps or a test advances it. Scheduled
// actions fire in time order as the clock passes their moment, on the thread
// that moves the clock. A wait looks at its condition once per virtual
// millisecond.
class VirtualClock final : public Clock {
 public:
  VirtualClock();
  Micros now() override;
  void sleep_for(Micros duration) override { advance(duration); }
  bool wait_for(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Micros timeout,
                const std::function<bool()>& ready) override;

  // The wall clock moves with the monotonic one, from `wall_start` Unix
  // seconds at virtual time 0 (the machine's wall time when the clock was
  // made, unless set).
  double wall_seconds() override;
  void set_wall_start(double wall_start);

  void advance(Micros duration);
  // Runs `action` when the clock reaches now + `delay` (at once for 0 delay
  // only when the clock next moves).
  void schedule_after(Micros delay, std::function<void()> action);
  std::size_t pending() const;

 private:
  bool fire_next_due(Micros limit);

  mutable std::mutex mutex_;
  std::recursive_mutex advancing_;
  Micros now_{0};
  double wall_start_;
  std::multimap<Micros, std::function<void()>> timers_;
};

// The process's machine clock.
std::shared_ptr<Clock> system_clock();

}  // namespace quorvel::platform
