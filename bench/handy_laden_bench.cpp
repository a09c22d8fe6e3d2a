// The peak memory of loading a 32 MiB envelope through the mailboxes' one
// request helper against a bare libcurl download of the same bytes into one
// string, each in a child of its own, from a loopback server in the same
// run. The helper should hold the body once, as the bare download does.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "im_kind_messen.h"
#include "phone/mailbox/netz.h"
#include "loopback_lauscher.h"

namespace {

namespace netz = quorvel::handy::briefkasten::netz;

constexpr std::size_t GROESSE = 33'554'432;

// Answers every request with GROESSE bytes sent from one small block, so the
// parent, whose pages each child starts with, never holds the body.
class Quelle {
 public:
  Quelle() {
    const quorvel::testing::LoopbackLauscher l = quorvel::testing::loopback_lauschen(4);
    if (l.fd < 0) std::abort();
    lauscher_ = l.fd;
    port_ = l.port;
    faden_ = std::thread([this] { bedienen(); });
  }
  ~Quelle() {
    ::shutdown(lauscher_, SHUT_RDWR);
    faden_.join();
    ::close(lauscher_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/umschlag"; }

 private:
  void bedienen() {
    const std::string block(64 * 1024, 'u');
    for (;;) {
      const int fd = ::accept(lauscher_, nullptr, nullptr);
      if (fd < 0) return;
      std::string kopf;
      char c[1024];
      while (kopf.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(fd, c, sizeof c, 0);
        if (n <= 0) break;
        kopf.append(c, static_cast<size_t>(n));
      }
      const std::string antwort = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                  std::to_string(GROESSE) + "\r\nConnection: close\r\n\r\n";
      bool gut = ::send(fd, antwort.data(), antwort.size(), MSG_NOSIGNAL) > 0;
      for (std::size_t gesendet = 0; gut && gesendet < GROESSE;) {
        const ssize_t n = ::send(fd, block.data(), std::min(block.size(), GROESSE - gesendet), MSG_NOSIGNAL);
        gut = n > 0;
        if (gut) gesendet += static_cast<std::size_t>(n);
      }
      ::close(fd);
    }
  }

  int lauscher_ = -1;
  int port_ = 0;
  std::thread faden_;
};

Quelle& quelle() {
  static Quelle q;
  return q;
}

void durch_anfrage() {
  netz::Optionen o;
  o.max_bytes = GROESSE;
  const auto a = netz::anfrage("GET", quelle().url(), o);
  if (a.status != 200 || a.koerper.size() != GROESSE) std::abort();
  benchmark::DoNotOptimize(a.koerper.data());
}

std::size_t anhaengen(char* daten, std::size_t, std::size_t n, void* ziel) {
  static_cast<std::string*>(ziel)->append(daten, n);
  return n;
}

void bare() {
  std::string koerper;
  CURL* c = curl_easy_init();
  curl_easy_setopt(c, CURLOPT_URL, quelle().url().c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, anhaengen);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &koerper);
  if (curl_easy_perform(c) != CURLE_OK || koerper.size() != GROESSE) std::abort();
  curl_easy_cleanup(c);
  benchmark::DoNotOptimize(koerper.data());
}

void BM_Laden32MiBSpitze(benchmark::State& state) {
  (void)quelle();
  curl_global_init(CURL_GLOBAL_DEFAULT);
  double leer = 0, helfer = 0, roh = 0;
  for (auto _ : state) {
    leer = quorvel::bench::spitze_mib([] {});
    helfer = quorvel::bench::spitze_mib(durch_anfrage);
    roh = quorvel::bench::spitze_mib(bare);
  }
  state.counters["leer_MiB"] = leer;
  state.counters["anfrage_MiB"] = helfer;
  state.counters["bare_MiB"] = roh;
  // What each download adds over an idle child, as a ratio.
  state.counters["anfrage_ueber_bare"] = (helfer - leer) / (roh - leer);
  // And over the body itself: 1 is exactly one copy held.
  state.counters["anfrage_ueber_koerper"] = (helfer - leer) / (static_cast<double>(GROESSE) / (1024.0 * 1024.0));
}
BENCHMARK(BM_Laden32MiBSpitze)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
