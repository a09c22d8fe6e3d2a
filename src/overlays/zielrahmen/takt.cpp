#include "overlays/zielrahmen/takt.h"

#include <algorithm>
#include <cmath>

#include "overlays/zielrahmen/zustand.h"

namespace quorvel::zielrahmen::intern {
namespace {

constexpr std::uint32_t CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x2;
constexpr std::uint32_t TIMER_ALL_ACCESS = 0x1F0003;
constexpr std::uint32_t QS_ALLINPUT = 0x4FF;
constexpr std::uint32_t MWMO_INPUTAVAILABLE = 0x4;

}  // namespace

RahmenTakt::RahmenTakt() : k_(kernel32()), u_(user32()) {
  timer_ = k_.CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
  wecker_ = k_.CreateEventW(nullptr, false, false, nullptr);
}

void RahmenTakt::wecken() {
  std::lock_guard guard(wecker_lock_);
  if (wecker_) k_.SetEvent(wecker_);
}

void RahmenTakt::warten(double sekunden) {
  if (sekunden <= 0 || modul().dauer_stop_event.load()) return;
  Handle griffe[2];
  std::uint32_t n = 0;
  {
    std::lock_guard guard(wecker_lock_);
    if (wecker_) griffe[n++] = wecker_;
  }
  if (timer_) {
    const std::int64_t faellig = -std::max<std::int64_t>(1, static_cast<std::int64_t>(std::trunc(sekunden * 10'000'000)));
    if (k_.SetWaitableTimer(timer_, &faellig, 0, nullptr, nullptr, false)) griffe[n++] = timer_;
  }
  // The coarse timeout is a millisecond late on purpose: normally the
  // high-resolution timer ends the wait.
  const auto grob = static_cast<std::uint32_t>(std::max(1.0, std::trunc(sekunden * 1000 + 1)));
  u_.MsgWaitForMultipleObjectsEx(n, griffe, grob, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

void RahmenTakt::frei() {
  Handle wecker = 0;
  {
    std::lock_guard guard(wecker_lock_);
    std::swap(wecker, wecker_);
  }
  if (wecker) k_.CloseHandle(wecker);
  if (timer_) k_.CloseHandle(timer_);
  timer_ = 0;
}

}  // namespace quorvel::zielrahmen::intern
