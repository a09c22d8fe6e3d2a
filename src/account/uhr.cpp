#include "account/uhr.h"

#include <mutex>

namespace quorvel::account {
namespace {

std::mutex uhr_lock;
std::shared_ptr<platform::Clock>& gesetzt() {
  static std::shared_ptr<platform::Clock> u;
  return u;
}

}  // namespace

std::shared_ptr<platform::Clock> uhr() {
  const std::lock_guard lock(uhr_lock);
  return gesetzt() ? gesetzt() : platform::system_clock();
}

void setze_uhr(std::shared_ptr<platform::Clock> u) {
  const std::lock_guard lock(uhr_lock);
  gesetzt() = std::move(u);
}

}  // namespace quorvel::account
