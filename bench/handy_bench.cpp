// The phone notes service against direct baselines:
//  - one 1 MiB note POSTed to the home-network receiver (parsed, checked,
//    decrypted, stored) against a bare socket server that reads the same
//    bytes and answers, on the same machine in the same run: p50 and p99;
//  - decoding a 20-minute note, with the child's peak memory;
//  - the notes list of the interface with 2000 notes against copying them;
//  - ending a chat path whose long poll hangs at the service against ending
//    an idle thread.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "phone/chat/telegram.h"
#include "phone/chat/zugang.h"
#include "phone/dekoder/dekoder.h"
#include "phone/dienst/dienst.h"
#include "phone/empfang/empfang.h"
#include "phone/handy/geraete.h"
#include "phone/handy/schluessel.h"
#include "phone/handy/token.h"
#include "phone/handy/umschlag.h"

namespace {
namespace fs = std::filesystem;
using namespace quorvel::handy;

fs::path ordner(const std::string& name) {
  const fs::path p = fs::temp_directory_path() / ("quorvel-handy-bench-" + std::to_string(::getpid())) / name;
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

int verbinden(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  return fd;
}

void alles_senden(int fd, const std::string& b) {
  for (std::size_t pos = 0; pos < b.size();) {
    const auto n = ::send(fd, b.data() + pos, b.size() - pos, MSG_NOSIGNAL);
    if (n <= 0) return;
    pos += static_cast<std::size_t>(n);
  }
}

// Reads one answer up to the end of its JSON body.
void antwort_lesen(int fd) {
  std::string puffer;
  char block[4096];
  while (puffer.find('}') == std::string::npos) {
    const auto n = ::recv(fd, block, sizeof block, 0);
    if (n <= 0) return;
    puffer.append(block, static_cast<std::size_t>(n));
  }
}

void quantile(benchmark::State& state, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  if (ms.empty()) return;
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

const std::string AUDIO(1 << 20, '\x42');

void BM_Empfang_1MiB(benchmark::State& state) {
  const fs::path basis = ordner("empfang");
  geraete::Geraeteliste geraete(basis);
  token::TokenVerwaltung tokens;
  const std::string k(32, '\x07');
  const std::string id = geraete.fuege_hinzu("Bench", "android", k)->geraet_id;
  const auto paar = schluessel::neues_paar();
  empfang::HandyEmpfang e(basis, {paar.priv, paar.pub, "bench"}, geraete, tokens,
                          {.notizen_je_stunde = 1 << 30});
  const int port = e.start();
  const int fd = verbinden(port);
  std::vector<double> ms;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    char uuid[40];
    std::snprintf(uuid, sizeof uuid, "%08x-0000-4000-8000-000000000000", ++n);
    const std::string u = umschlag::baue(k, id, uuid, 1, 1, "audio/mp4", AUDIO);
    const std::string anfrage =
        "POST /v1/notiz HTTP/1.1\r\nContent-Length: " + std::to_string(u.size()) + "\r\n\r\n" + u;
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    alles_senden(fd, anfrage);
    antwort_lesen(fd);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  ::close(fd);
  quantile(state, ms);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (1 << 20));
}
BENCHMARK(BM_Empfang_1MiB)->Iterations(100)->Unit(benchmark::kMillisecond);

// The same bytes through a bare socket that only reads them and answers.
void BM_Socket_Echo_1MiB(benchmark::State& state) {
  const int horcher = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t l = sizeof a;
  ::bind(horcher, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(horcher, 1);
  ::getsockname(horcher, reinterpret_cast<sockaddr*>(&a), &l);
  const std::string u = umschlag::baue(std::string(32, '\x07'), "x", "00000001-0000-4000-8000-000000000000", 1, 1,
                                       "audio/mp4", AUDIO);
  const std::string anfrage = "POST /v1/notiz HTTP/1.1\r\nContent-Length: " + std::to_string(u.size()) + "\r\n\r\n" + u;
  std::thread server([&] {
    const int c = ::accept(horcher, nullptr, nullptr);
    std::string puffer;
    std::vector<char> block(65536);
    while (true) {
      const auto n = ::recv(c, block.data(), block.size(), 0);
      if (n <= 0) break;
      puffer.append(block.data(), static_cast<std::size_t>(n));
      while (puffer.size() >= anfrage.size()) {
        puffer.erase(0, anfrage.size());
        alles_senden(c, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
      }
    }
    ::close(c);
  });
  const int fd = verbinden(ntohs(a.sin_port));
  std::vector<double> ms;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    alles_senden(fd, anfrage);
    antwort_lesen(fd);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  ::close(fd);
  server.join();
  ::close(horcher);
  quantile(state, ms);
}
BENCHMARK(BM_Socket_Echo_1MiB)->Iterations(100)->Unit(benchmark::kMillisecond);

// A 20-minute note decoded in a child, whose peak memory the parent reads.
void BM_Dekodiere_20min(benchmark::State& state) {
  const fs::path p = ordner("dekoder") / "lang.ogg";
  const std::string befehl = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=frequency=300:sample_rate=16000 "
                             "-t 1199 -c:a flac '" + p.string() + "'";
  if (std::system(befehl.c_str()) != 0) {
    state.SkipWithError("ffmpeg fehlt");
    return;
  }
  long spitze_kb = 0;
  for (auto _ : state) {
    const pid_t kind = ::fork();
    if (kind == 0) {
      const auto ton = dekoder::dekodiere(p);
      ::_exit(ton.size() > 0 ? 0 : 1);
    }
    int status = 0;
    rusage r{};
    ::wait4(kind, &status, 0, &r);
    spitze_kb = std::max(spitze_kb, r.ru_maxrss);
  }
  // What a child that decodes nothing holds: the pages it shares with this
  // process from the fork.
  const pid_t leer = ::fork();
  if (leer == 0) ::_exit(0);
  int status = 0;
  rusage r{};
  ::wait4(leer, &status, 0, &r);
  state.counters["spitze_MB"] = static_cast<double>(spitze_kb) / 1024.0;
  state.counters["ohne_dekodieren_MB"] = static_cast<double>(r.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_Dekodiere_20min)->Iterations(3)->Unit(benchmark::kMillisecond);

void notizen_fuellen(ablage::Ablage& a) {
  for (int i = 0; i < 2000; ++i) {
    a.lege_ab_frei({.notiz_id = "telegram-" + std::to_string(i), .quelle = "telegram", .quelle_name = "Telegram",
                    .erstellt_ms = (i * 7919) % 2000, .mime = "text/plain", .text = "Eine kurze Notiz"});
  }
}

void BM_Notizen_2000(benchmark::State& state) {
  const fs::path basis = ordner("notizen");
  dienst::HandyDienst d(basis, {.pc_name = "Bench"});
  notizen_fuellen(d.ablage());
  for (auto _ : state) benchmark::DoNotOptimize(d.notizen());
}
BENCHMARK(BM_Notizen_2000)->Unit(benchmark::kMicrosecond);

// The baseline: copying the same 2000 entries.
void BM_Liste_Kopie_2000(benchmark::State& state) {
  const fs::path basis = ordner("kopie");
  ablage::Ablage a(basis);
  notizen_fuellen(a);
  const auto liste = a.liste();
  for (auto _ : state) {
    auto kopie = liste;
    benchmark::DoNotOptimize(kopie);
  }
}
BENCHMARK(BM_Liste_Kopie_2000)->Unit(benchmark::kMicrosecond);

// A chat service that takes every request and never answers.
struct Stumm {
  int fd = -1;
  int port = 0;
  std::atomic<bool> ende{false};
  std::vector<int> offen;
  std::thread faden;
  Stumm() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 16);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
    faden = std::thread([this] {
      while (!ende) {
        const int c = ::accept(fd, nullptr, nullptr);
        if (c < 0) break;
        offen.push_back(c);
      }
    });
  }
  ~Stumm() {
    ende = true;
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    faden.join();
    for (int c : offen) ::close(c);
  }
};

// From stop to joined while the path's long poll hangs: the stop reaches
// the request, so the wait is curl's abort poll, not the 40 s poll limit.
void BM_Chat_Ende_Haengend(benchmark::State& state) {
  const fs::path basis = ordner("chat");
  Stumm dienst;
  auto zugang = std::make_shared<chat::ChatZugang>(basis, "telegram");
  zugang->speichere("123456:bench", {{"gekoppelt", true}, {"chat_id", 1}});
  auto ablage = std::make_shared<ablage::Ablage>(basis);
  chat::telegram::Endpunkt e;
  e.api = "http://127.0.0.1:" + std::to_string(dienst.port);
  std::vector<double> ms;
  for (auto _ : state) {
    auto q = std::make_unique<chat::telegram::TelegramQuelle>(zugang, ablage, chat::Rueckrufe{}, e);
    q->start();
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    q->stop(0);
    q.reset();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  quantile(state, ms);
}
BENCHMARK(BM_Chat_Ende_Haengend)->Iterations(20)->Unit(benchmark::kMillisecond);

// The baseline: ending a thread that waits on a condition variable.
void BM_Faden_Ende_Leer(benchmark::State& state) {
  std::vector<double> ms;
  for (auto _ : state) {
    std::mutex m;
    std::condition_variable cv;
    bool stop = false;
    std::thread t([&] {
      std::unique_lock l(m);
      cv.wait(l, [&] { return stop; });
    });
    const auto t0 = std::chrono::steady_clock::now();
    {
      std::lock_guard l(m);
      stop = true;
    }
    cv.notify_all();
    t.join();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  quantile(state, ms);
}
BENCHMARK(BM_Faden_Ende_Leer)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
