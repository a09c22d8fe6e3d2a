// One command's round trip to the recording child (the header asked for
// while the child records, answered through its command run and send
// queue) against a bare line echo over loopback TCP, in the same run. The
// child is the real process, on silent replacement sources.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "core/schreibsperre.h"
#include "sessions/sitzung/quellen.h"
#include "sessions/sitzung_kind/fern.h"
#include "sessions/sitzung_kind/start.h"
#include "loopback_lauscher.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvel;

struct Ordner {
  fs::path basis = fs::temp_directory_path() / ("quorvel-kind-bench-" + std::to_string(::getpid()));
  Ordner() { fs::create_directories(basis); }
  ~Ordner() {
    std::error_code ec;
    fs::remove_all(basis, ec);
  }
};

void BM_ChildCommandRoundTrip(benchmark::State& state) {
  schreibsperre::scharf("Messung des Aufnahmeprozesses");
  Ordner o;
  sitzung_kind::FernOptionen f;
  f.kind_argv = {QUORVEL_SITZUNG_KIND_PROBE};
  f.env = {{sitzung_kind::NACHBAU_ENV, "stille"}};
  f.parameter = {{"quelle", "mikro"}};
  sitzung_kind::SitzungFern s(o.basis / "00112233445566778899aabbccddeeff", "konto", f);
  s.start();
  if (s.im_prozess()) {
    state.SkipWithError("the recording child did not start");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(s.angaben());
  s.stop();
}
BENCHMARK(BM_ChildCommandRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same kind of line both ways over loopback, echoed by a thread.
void BM_BareLoopbackEcho(benchmark::State& state) {
  const quorvel::testing::LoopbackLauscher lauscher = quorvel::testing::loopback_lauschen();
  const int hoerer = lauscher.fd;
  if (hoerer < 0) {
    state.SkipWithError("no loopback listener");
    return;
  }
  std::thread echo([hoerer] {
    const int fd = ::accept4(hoerer, nullptr, nullptr, SOCK_CLOEXEC);
    char puffer[4096];
    for (ssize_t r; (r = ::recv(fd, puffer, sizeof puffer, 0)) > 0;) {
      if (::send(fd, puffer, static_cast<std::size_t>(r), MSG_NOSIGNAL) != r) break;
    }
    ::close(fd);
  });
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(lauscher.port);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int ja = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &ja, sizeof ja);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::perror("connect");
  const std::string zeile = "{\"cmd\": \"angaben\", \"id\": 1}\n";
  char puffer[4096];
  for (auto _ : state) {
    if (::send(fd, zeile.data(), zeile.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(zeile.size())) break;
    std::size_t da = 0;
    while (da < zeile.size()) {
      const ssize_t r = ::recv(fd, puffer, sizeof puffer, 0);
      if (r <= 0) break;
      da += static_cast<std::size_t>(r);
    }
  }
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
  echo.join();
  ::close(hoerer);
}
BENCHMARK(BM_BareLoopbackEcho)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
