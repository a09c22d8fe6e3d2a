#pragma once

#include <functional>
#include <string>

namespace httplib {
class Client;
class Result;
}

// Load on a loopback HTTP service: many clients at once, each on its own
// kept-alive connection, with throughput and latency percentiles.
namespace quorvel::bench {

struct Messung {
  long anfragen = 0;
  long fehler = 0;
  long neu_gesendet = 0;  // after a dropped connection, see einmal_wiederholt
  double sekunden = 0;
  double p50_ms = 0;
  double p95_ms = 0;
  double p99_ms = 0;
  double durchsatz() const { return sekunden > 0 ? static_cast<double>(anfragen) / sekunden : 0; }
};

// Runs `clients` threads against 127.0.0.1:`port`, each sending `je`
// requests through `anfrage` (client number, its connection), which tells
// whether the answer was the expected one. All clients start together.
Messung last(int port, int clients, int je, const std::function<bool(int, httplib::Client&)>& anfrage);

// The same for work without HTTP: `clients` threads, each calling
// `schritt` (client number, request number) `je` times.
Messung gleichzeitig(int clients, int je, const std::function<bool(int, int)>& schritt);

// Sends once more when the connection dropped before any answer came, as
// an HTTP client does with a kept-alive connection the server has just
// closed (the bare handler sees the same). Counted in the measurement.
httplib::Result einmal_wiederholt(const std::function<httplib::Result()>& senden);

// One line: name, requests, errors, throughput, p50, p95, p99.
void drucken(const std::string& name, const Messung& m);

// The ratio of two p50 values, printed against the goal, and our p99
// against `p99_ziel_ms`; false when either is missed or our run had errors.
bool verhaeltnis(const std::string& was, const Messung& unser, const Messung& bezug, double ziel,
                 double p99_ziel_ms);

}  // namespace quorvel::bench
