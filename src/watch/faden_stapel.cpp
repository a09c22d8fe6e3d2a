#include "watch/faden_stapel.h"

#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

namespace quorvel::faden_stapel {
namespace {

// States of the one slot: free, asked for, being filled by the handler, full.
enum Stand : int { FREI, ANGEFRAGT, FUELLT, VOLL };

struct Platz {
  std::atomic<int> stand{FREI};
  std::atomic<pid_t> ziel{0};
  std::array<std::uintptr_t, MAX_ADRESSEN> adressen{};
  int anzahl = 0;
  sem_t fertig;
};

Platz& platz() {
  static Platz* p = [] {
    auto* neu = new Platz;
    sem_init(&neu->fertig, 0, 0);
    return neu;
  }();
  return *p;
}

std::mutex& reihe() {
  static auto* m = new std::mutex;
  return *m;
}

int signal_nummer() { return SIGRTMIN + 4; }

void bei_signal(int, siginfo_t*, void* kontext) {
  int errno_vorher = errno;
  Platz& p = platz();
  int erwartet = ANGEFRAGT;
  if (::gettid() == p.ziel && p.stand.compare_exchange_strong(erwartet, FUELLT)) {
    p.anzahl = call_stack::interrupted_program_counters(p.adressen, kontext);
    p.stand.store(VOLL);
    sem_post(&p.fertig);
  }
  errno = errno_vorher;
}

bool vorbereitet() {
  static bool ok = [] {
    platz();
    reihe();
    call_stack::prepare();
    struct sigaction wie {};
    wie.sa_sigaction = bei_signal;
    wie.sa_flags = SA_RESTART | SA_SIGINFO;
    sigemptyset(&wie.sa_mask);
    return sigaction(signal_nummer(), &wie, nullptr) == 0;
  }();
  return ok;
}

timespec bis(std::chrono::milliseconds frist) {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  long long ns = t.tv_nsec + std::chrono::duration_cast<std::chrono::nanoseconds>(frist).count();
  t.tv_sec += static_cast<time_t>(ns / 1000000000);
  t.tv_nsec = static_cast<long>(ns % 1000000000);
  return t;
}

}  // namespace

Faden dieser() noexcept {
  vorbereitet();
  return {::gettid(), true};
}

int adressen_in(const Faden& faden, std::span<std::uintptr_t> aus, std::chrono::milliseconds frist,
                bool nur_wenn_frei) noexcept {
  if (!faden.gesetzt || !vorbereitet()) return 0;
  std::unique_lock lock(reihe(), std::defer_lock);
  try {
    if (!(nur_wenn_frei ? lock.try_lock() : (lock.lock(), true))) return 0;
  } catch (...) {
    return 0;
  }
  Platz& p = platz();
  while (sem_trywait(&p.fertig) == 0) {
  }
  p.ziel = faden.tid;
  p.stand.store(ANGEFRAGT);
  if (::syscall(SYS_tgkill, ::getpid(), faden.tid, signal_nummer()) != 0) {
    p.stand.store(FREI);
    return 0;
  }
  timespec ende = bis(frist);
  while (sem_clockwait(&p.fertig, CLOCK_MONOTONIC, &ende) != 0 && errno == EINTR) {
  }
  int erwartet = ANGEFRAGT;
  // No answer in time: take the request back. A handler that already
  // started finishes in a moment, and its answer is used.
  if (p.stand.compare_exchange_strong(erwartet, FREI)) return 0;
  while (p.stand.load() != VOLL) {
  }
  const int n = std::min(p.anzahl, static_cast<int>(aus.size()));
  std::copy(p.adressen.begin(), p.adressen.begin() + n, aus.begin());
  p.stand.store(FREI);
  return n;
}

Adressen adressen_von(const Faden& faden, std::chrono::milliseconds frist) noexcept {
  try {
    Adressen adressen(MAX_ADRESSEN);
    adressen.resize(static_cast<std::size_t>(adressen_in(faden, adressen, frist, false)));
    return adressen;
  } catch (...) {
    return {};
  }
}

std::vector<std::vector<call_stack::Frame>> nachschlagen(const std::vector<Adressen>& stapel) noexcept {
  std::vector<std::vector<call_stack::Frame>> alle(stapel.size());
  try {
    Adressen zusammen;
    for (const auto& s : stapel) zusammen.insert(zusammen.end(), s.begin(), s.end());
    auto je = call_stack::frames_each(zusammen);
    std::size_t i = 0;
    for (std::size_t s = 0; s < stapel.size(); ++s) {
      for (std::size_t n = 0; n < stapel[s].size(); ++n, ++i) {
        for (auto& f : je[i]) {
          // The handler's own frames are not where the thread was.
          if (!f.file.ends_with("/faden_stapel.cpp")) alle[s].push_back(std::move(f));
        }
      }
    }
  } catch (...) {
  }
  return alle;
}

std::vector<call_stack::Frame> von(const Faden& faden, std::chrono::milliseconds frist) noexcept {
  try {
    return std::move(nachschlagen({adressen_von(faden, frist)}).front());
  } catch (...) {
    return {};
  }
}

}  // namespace quorvel::faden_stapel
