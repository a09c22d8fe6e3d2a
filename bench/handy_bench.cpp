// The phone notes service against direct baselines:
//  - one 1 MiB note POSTed to the home-network receiver (parsed, checked,
//    decrypted, stored) against a bare socket server that reads the same
//    bytes and answers, on the same machine in the same run: p50 and p99;
//  - decoding a 20-minute note, with the child's peak memory;
//  - the notes list of the interface with 2000 notes against copying them,
//    and the bridge's whole re-read (`neu_lesen`) over them against the
//    service's list alone;
//  - how long a dictation's lock request waits behind a running 30 s piece
//    of the background transcription, against taking the free lock;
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

#include "app/diktat/vorrang_sperre.h"
#include "phone/abschrift/abschrift.h"
#include "phone/bruecke/bruecke.h"
#include "phone/chat/telegram.h"
#include "phone/chat/zugang.h"
#include "phone/dekoder/dekoder.h"
#include "phone/dienst/dienst.h"
#include "phone/empfang/empfang.h"
#include "phone/handy/geraete.h"
#include "phone/handy/schluessel.h"
#include "phone/handy/token.h"
#include "phone/handy/umschlag.h"
#include "loopback_lauscher.h"

namespace {
namespace fs = std::filesystem;
using namespace quorvel;
using namespace quorvel::handy;
using Uhr_t = std::chrono::steady_clock;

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
  const quorvel::testing::LoopbackLauscher lauscher = quorvel::testing::loopback_lauschen();
  const int horcher = lauscher.fd;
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
  const int fd = verbinden(lauscher.port);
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

// The service's folder with 2000 notes, filled once per run: each note
// rewrites the list, so filling is the slow part.
const fs::path& notizen_ordner() {
  static const fs::path basis = [] {
    const fs::path p = ordner("notizen");
    dienst::HandyDienst d(p, {.pc_name = "Bench"});
    notizen_fuellen(d.ablage());
    return p;
  }();
  return basis;
}

void BM_Notizen_2000(benchmark::State& state) {
  dienst::HandyDienst d(notizen_ordner(), {.pc_name = "Bench"});
  for (auto _ : state) benchmark::DoNotOptimize(d.notizen());
}
BENCHMARK(BM_Notizen_2000)->Unit(benchmark::kMicrosecond);

// The baseline: copying the same 2000 entries.
void BM_Liste_Kopie_2000(benchmark::State& state) {
  ablage::Ablage a(notizen_ordner());
  const auto liste = a.liste();
  for (auto _ : state) {
    auto kopie = liste;
    benchmark::DoNotOptimize(kopie);
  }
}
BENCHMARK(BM_Liste_Kopie_2000)->Unit(benchmark::kMicrosecond);

// Timers of the bridge that never run: a re-read starts none.
struct StillerWecker final : bruecke::Wecker {
  void starten(int) override {}
  void stoppen() override {}
  bool aktiv() const override { return false; }
};

// The bridge's whole re-read over the real service with 2000 notes: the
// rows for the list, the devices, the mailbox and chat states. The baseline
// is BM_Notizen_2000, the service's list alone.
void BM_Neu_Lesen_2000(benchmark::State& state) {
  auto d = std::make_shared<dienst::HandyDienst>(notizen_ordner(), dienst::DienstOptionen{.pc_name = "Bench"});
  const auto sicht = bruecke::fuer_bruecke(d);
  bruecke::Optionen o;
  o.lieferant = [sicht](bool) { return sicht; };
  o.uhr = [] { return 1.7e9; };
  o.wecker = [](QObject&, std::function<void()>) -> std::unique_ptr<bruecke::Wecker> {
    return std::make_unique<StillerWecker>();
  };
  bruecke::HandyBruecke b(nullptr, std::move(o));
  b.neu_lesen();
  if (b.notizen().size() != 2000) {
    state.SkipWithError("Liste unvollstaendig");
    return;
  }
  std::vector<double> ms;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    b.neu_lesen();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  quantile(state, ms);
}
BENCHMARK(BM_Neu_Lesen_2000)->Unit(benchmark::kMillisecond);

// The controller's secondary door in front of the engine lock.
struct Nebentuer final : abschrift::Sperre {
  explicit Nebentuer(diktat::VorrangSperre& s) : sperre(s) {}
  bool acquire_nachrang() override { return sperre.acquire_nachrang(); }
  void release() override { sperre.release(); }
  diktat::VorrangSperre& sperre;
};

// A dictation asks for the engine lock while the transcription computes a
// 30 s piece of a long note. The stand-in recogniser works on every sample
// for range(0) ms per piece, a stand-in for the engine's time; the request
// comes at a different point of each piece. "wait_per_piece" is the mean
// wait against the piece's time (at most 1: never more than the rest of the
// running piece), "handover_ms" the time from the piece's end to the
// dictation holding the lock, and "pieces_during_dictation" the pieces that
// began while the dictation held it (must be 0).
void BM_Diktat_Hinter_Stueck(benchmark::State& state) {
  const auto rechenzeit = std::chrono::milliseconds(state.range(0));
  const fs::path basis = ordner("sperre");
  auto ablage = std::make_shared<ablage::Ablage>(basis);
  umschlag::Kopf kopf;
  kopf.geraet_id = "bench";
  kopf.notiz_id = "7c1e2f3a-4b5d-4e6f-8a7b-9c0d1e2f3a4b";
  kopf.erstellt = 1700000000000;
  kopf.dauer_ms = 1200000;
  kopf.mime = "audio/ogg";
  ablage->lege_ab(kopf, "Bench", "OGG");

  diktat::VorrangSperre sperre;
  std::mutex m;
  std::condition_variable cv;
  int begonnen = 0;
  Uhr_t::time_point stueck_ende{};
  std::atomic<bool> diktat_haelt{false};
  std::atomic<int> waehrend_diktat{0};
  abschrift::Optionen o;
  o.sperre = std::make_shared<Nebentuer>(sperre);
  o.stueck_sekunden = 30;
  o.erkennung_zeit = 3600;
  o.max_sekunden = 1200;
  // 20 minutes of audio: 40 pieces of 30 s.
  o.dekodiere = [](const fs::path&, double) { return std::vector<float>(16000 * 1200, 0.25f); };
  const auto erkenne = [&](std::span<const float> stueck) -> std::optional<std::string> {
    if (diktat_haelt.load()) ++waehrend_diktat;
    {
      std::lock_guard l(m);
      ++begonnen;
    }
    cv.notify_all();
    // Work on the samples until the piece's time is spent.
    const auto ende = Uhr_t::now() + rechenzeit;
    double summe = 0.0;
    while (Uhr_t::now() < ende) {
      for (std::size_t i = 0; i < stueck.size(); i += 64) summe += stueck[i];
    }
    benchmark::DoNotOptimize(summe);
    {
      std::lock_guard l(m);
      stueck_ende = Uhr_t::now();
    }
    return std::string("Stueck");
  };
  abschrift::Abschrift a(ablage, erkenne, std::move(o));
  a.start();
  std::vector<double> warte_ms;
  double uebergabe_ms = 0.0;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      std::unique_lock l(m);
      const int ziel = begonnen + 1;
      cv.wait(l, [&] { return begonnen >= ziel; });
    }
    // A different point of the piece each time: 0 %, 10 %, ... 90 %.
    std::this_thread::sleep_for(rechenzeit * (n++ % 10) / 10);
    state.ResumeTiming();
    const auto t0 = Uhr_t::now();
    auto halter = sperre.vorrang();
    const auto t1 = Uhr_t::now();
    diktat_haelt = true;
    warte_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    {
      std::lock_guard l(m);
      if (stueck_ende > t0) uebergabe_ms += std::chrono::duration<double, std::milli>(t1 - stueck_ende).count();
    }
    state.PauseTiming();
    // The dictation's own work while it holds the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    diktat_haelt = false;
    halter.freigeben();
    state.ResumeTiming();
  }
  a.stop(5);
  double summe = 0.0;
  for (double w : warte_ms) summe += w;
  quantile(state, warte_ms);
  state.counters["wait_per_piece"] = summe / static_cast<double>(warte_ms.size()) / static_cast<double>(state.range(0));
  state.counters["handover_ms"] = uebergabe_ms / static_cast<double>(warte_ms.size());
  state.counters["pieces_during_dictation"] = waehrend_diktat.load();
}
BENCHMARK(BM_Diktat_Hinter_Stueck)->Arg(200)->Iterations(30)->Unit(benchmark::kMillisecond);

// The baseline: a dictation that takes the free lock.
void BM_Diktat_Freie_Sperre(benchmark::State& state) {
  diktat::VorrangSperre sperre;
  std::vector<double> ms;
  for (auto _ : state) {
    const auto t0 = Uhr_t::now();
    auto halter = sperre.vorrang();
    ms.push_back(std::chrono::duration<double, std::milli>(Uhr_t::now() - t0).count());
    halter.freigeben();
  }
  quantile(state, ms);
}
BENCHMARK(BM_Diktat_Freie_Sperre)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// A chat service that takes every request and never answers.
struct Stumm {
  int fd = -1;
  int port = 0;
  std::atomic<bool> ende{false};
  std::vector<int> offen;
  std::thread faden;
  Stumm() {
    const quorvel::testing::LoopbackLauscher l = quorvel::testing::loopback_lauschen(16);
    fd = l.fd;
    port = l.port;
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
