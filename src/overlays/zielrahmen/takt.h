#pragma once

#include <mutex>

#include "overlays/zielrahmen/bindungen.h"

// The frame thread's own precise wait: a high-resolution waitable timer of
// its own, so the system-wide timer resolution is never touched, and a wake
// event through which other threads cut a wait short.
namespace quorvel::zielrahmen::intern {

class RahmenTakt {
 public:
  // On the frame thread; a timer that cannot be made leaves the coarse wait.
  RahmenTakt();
  ~RahmenTakt() { frei(); }
  RahmenTakt(const RahmenTakt&) = delete;
  RahmenTakt& operator=(const RahmenTakt&) = delete;

  // Any thread. A wake while no wait runs makes the next one return at once.
  void wecken();
  // Frame thread only: at most about `sekunden`, less when woken.
  void warten(double sekunden);
  // Frame thread only; harmless when repeated.
  void frei();

 private:
  const Kernel32& k_;
  const User32& u_;
  Handle timer_ = 0;
  // wecken and frei meet here, so no wake reaches a closed event.
  std::mutex wecker_lock_;
  Handle wecker_ = 0;
};

}  // namespace quorvel::zielrahmen::intern
