#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

// A sliding-window limiter: at most `n` events within `sekunden`; an event
// exactly `sekunden` old no longer counts. One clock reading per operation
// serves both for ageing out and as the new event's time. Qt-free.
namespace quorvel::handy::annahme {

class Bremse {
 public:
  Bremse(int n, double sekunden, std::function<double()> uhr);

  // Counts one event when there is room; false, counting nothing, when full.
  bool versuche();
  bool voll();
  // Counts one event, also on a full window.
  void zaehle();
  std::size_t anzahl();

 private:
  void alte_weg(double jetzt);

  const int n_;
  const double sekunden_;
  const std::function<double()> uhr_;
  std::mutex lock_;
  std::deque<double> t_;
};

// Seconds on the monotonic clock, the limiters' clock unless a test passes one.
double monoton();

}  // namespace quorvel::handy::annahme
