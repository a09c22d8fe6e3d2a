#include "http_last.h"

#include <httplib.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel::bench {
namespace {

thread_local long neu_gesendet = 0;

double perzentil(std::vector<double>& werte, double anteil) {
  if (werte.empty()) return 0;
  auto n = static_cast<size_t>(anteil * static_cast<double>(werte.size() - 1));
  std::nth_element(werte.begin(), werte.begin() + static_cast<long>(n), werte.end());
  return werte[n];
}

}  // namespace

httplib::Result einmal_wiederholt(const std::function<httplib::Result()>& senden) {
  auto r = senden();
  if (r) return r;
  ++neu_gesendet;
  return senden();
}

namespace {

// Each client's thread makes its request function first, outside the
// timing, then all start together.
Messung laufen(int clients, int je, const std::function<std::function<bool(int)>(int)>& vorbereiten) {
  using Uhr = std::chrono::steady_clock;
  std::vector<double> dauern;
  std::mutex mutex;
  Messung m;
  std::barrier start(clients + 1);
  Uhr::time_point beginn;
  {
    std::vector<std::jthread> faeden;
    for (int c = 0; c < clients; ++c) {
      faeden.emplace_back([&, c] {
        const auto anfrage = vorbereiten(c);
        std::vector<double> eigene;
        long fehler = 0;
        start.arrive_and_wait();
        for (int i = 0; i < je; ++i) {
          const auto t0 = Uhr::now();
          const bool gut = anfrage(i);
          eigene.push_back(std::chrono::duration<double, std::milli>(Uhr::now() - t0).count());
          if (!gut) ++fehler;
        }
        std::lock_guard lock(mutex);
        dauern.insert(dauern.end(), eigene.begin(), eigene.end());
        m.fehler += fehler;
        m.neu_gesendet += neu_gesendet;
      });
    }
    beginn = Uhr::now();
    start.arrive_and_wait();
  }
  m.sekunden = std::chrono::duration<double>(Uhr::now() - beginn).count();
  m.anfragen = static_cast<long>(dauern.size());
  m.p50_ms = perzentil(dauern, 0.50);
  m.p95_ms = perzentil(dauern, 0.95);
  m.p99_ms = perzentil(dauern, 0.99);
  return m;
}

}  // namespace

Messung last(int port, int clients, int je, const std::function<bool(int, httplib::Client&)>& anfrage) {
  return laufen(clients, je, [&](int c) {
    auto client = std::make_shared<httplib::Client>("127.0.0.1", port);
    client->set_keep_alive(true);
    // Without it every request waits for a delayed acknowledgement.
    client->set_tcp_nodelay(true);
    client->set_read_timeout(std::chrono::seconds(60));
    return std::function<bool(int)>([&anfrage, c, client](int) { return anfrage(c, *client); });
  });
}

Messung gleichzeitig(int clients, int je, const std::function<bool(int, int)>& schritt) {
  return laufen(clients, je, [&](int c) { return std::function<bool(int)>([&schritt, c](int i) { return schritt(c, i); }); });
}

void drucken(const std::string& name, const Messung& m) {
  std::printf("%-34s %6ld requests %3ld errors %3ld resent %7.0f req/s  p50 %8.3f ms  p95 %8.3f ms  p99 %8.3f ms\n",
              name.c_str(), m.anfragen, m.fehler, m.neu_gesendet, m.durchsatz(), m.p50_ms, m.p95_ms, m.p99_ms);
}

bool verhaeltnis(const std::string& was, const Messung& unser, const Messung& bezug, double ziel,
                 double p99_ziel_ms) {
  const double r = bezug.p50_ms > 0 ? unser.p50_ms / bezug.p50_ms : 0;
  const bool gut = r <= ziel && unser.p99_ms < p99_ziel_ms && unser.fehler == 0;
  std::printf("%-34s p50 ratio %.2fx (goal at most %.1fx, p99 under %.0f ms, no error): %s\n", was.c_str(), r, ziel,
              p99_ziel_ms, gut ? "met" : "MISSED");
  return gut;
}

}  // namespace quorvel::bench
