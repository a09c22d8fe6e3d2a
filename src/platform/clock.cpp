#include "platform/clock.h"

#include <thread>

namespace quorvel::platform {

Micros SystemClock::now() {
  return std::chrono::duration_cast<Micros>(std::chrono::steady_clock::now().time_since_epoch());
}

void SystemClock::sleep_for(Micros duration) {
  if (duration.count() > 0) std::this_thread::sleep_for(duration);
}

bool SystemClock::wait_for(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                           Micros timeout, const std::function<bool()>& ready) {
  return cv.wait_for(lock, timeout, ready);
}

double Clock::wall_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

VirtualClock::VirtualClock() : wall_start_(SystemClock().Clock::wall_seconds()) {}

double VirtualClock::wall_seconds() {
  std::lock_guard guard(mutex_);
  return wall_start_ + std::chrono::duration<double>(now_).count();
}

void VirtualClock::set_wall_start(double wall_start) {
  std::lock_guard guard(mutex_);
  wall_start_ = wall_start;
}

Micros VirtualClock::now() {
  std::lock_guard guard(mutex_);
  return now_;
}

bool VirtualClock::fire_next_due(Micros limit) {
  std::function<void()> action;
  {
    std::lock_guard guard(mutex_);
    auto next = timers_.begin();
    if (next == timers_.end() || next->first > limit) return false;
    if (next->first > now_) now_ = next->first;
    action = std::move(next->second);
    timers_.erase(next);
  }
  action();
  return true;
}

void VirtualClock::advance(Micros duration) {
  std::lock_guard moving(advancing_);
  Micros target;
  {
    std::lock_guard guard(mutex_);
    target = now_ + (duration.count() > 0 ? duration : Micros{0});
  }
  while (fire_next_due(target)) {
  }
  std::lock_guard guard(mutex_);
  if (target > now_) now_ = target;
}

void VirtualClock::schedule_after(Micros delay, std::function<void()> action) {
  std::lock_guard guard(mutex_);
  timers_.emplace(now_ + delay, std::move(action));
}

std::size_t VirtualClock::pending() const {
  std::lock_guard guard(mutex_);
  return timers_.size();
}

bool VirtualClock::wait_for(std::condition_variable&, std::unique_lock<std::mutex>& lock,
                            Micros timeout, const std::function<bool()>& ready) {
  const Micros step{1000};
  for (Micros waited{0}; !ready(); waited += step) {
    if (waited >= timeout) return false;
    lock.unlock();
    advance(std::min(step, timeout - waited));
    lock.lock();
  }
  return true;
}

std::shared_ptr<Clock> system_clock() {
  static const auto clock = std::make_shared<SystemClock>();
  return clock;
}

}  // namespace quorvel::platform
