#include "phone/dienst/wecker.h"

#include <pthread.h>

#include <chrono>

#include "core/logging.h"

namespace quorvel::handy::dienst {

FadenWecker::FadenWecker(double sekunden, std::function<void()> aktion) {
  t_ = std::thread([this, sekunden, aktion = std::move(aktion)] {
    ::pthread_setname_np(::pthread_self(), "handy-wecker");
    {
      std::unique_lock l(m_);
      if (cv_.wait_for(l, std::chrono::duration<double>(sekunden), [this] { return abgebrochen_; })) return;
    }
    try {
      aktion();
    } catch (...) {
      logging::get("quorvel.handy").log(logging::Level::Error, "Handy-Dienst: Wecker");
    }
  });
}

FadenWecker::~FadenWecker() {
  abbrechen();
  if (t_.joinable()) {
    if (t_.get_id() == std::this_thread::get_id()) {
      t_.detach();
    } else {
      t_.join();
    }
  }
}

void FadenWecker::abbrechen() {
  {
    std::lock_guard l(m_);
    abgebrochen_ = true;
  }
  cv_.notify_all();
}

WeckerFabrik faden_wecker() {
  return [](double sekunden, std::function<void()> aktion) -> std::unique_ptr<Wecker> {
    return std::make_unique<FadenWecker>(sekunden, std::move(aktion));
  };
}

}  // namespace quorvel::handy::dienst
