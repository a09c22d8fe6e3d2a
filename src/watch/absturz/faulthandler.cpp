// The net for a fatal native fault: the signal handler writes the stacks of
// every thread into crash.log, opened when the handler is armed.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/call_stack.h"
#include "core/schreibsperre.h"
#include "watch/absturz.h"
#include "watch/faden_auszug.h"
#include "watch/faden_stapel.h"

namespace quorvel::absturz {
namespace {

std::atomic<int> datei{-1};
std::atomic_flag schreibt = ATOMIC_FLAG_INIT;

constexpr int SIGNALE[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// Room for the handler when the fault was a stack overflow.
alignas(16) char ersatzstapel[1 << 16];

// The Windows name of the fault the signal stands for.
const char* art(int signal) noexcept {
  switch (signal) {
    case SIGSEGV:
    case SIGBUS:
      return "access violation";
    case SIGILL:
      return "illegal instruction";
    case SIGFPE:
      return "floating point";
    default:
      return "abort";
  }
}

void schreiben(int fd, const char* text, std::size_t n) noexcept {
  while (n > 0) {
    ssize_t w = ::write(fd, text, n);
    if (w <= 0) return;
    text += w;
    n -= static_cast<std::size_t>(w);
  }
}

void handler(int signal, siginfo_t*, void*) {
  int fd = datei.load();
  if (fd >= 0 && !schreibt.test_and_set()) {
    // Reading the other threads' stacks is not free of locks: should it
    // hang, the alarm ends the process, which is dying anyway.
    ::signal(SIGALRM, SIG_DFL);
    ::alarm(5);
    call_stack::dying();
    char kopf[96];
    int n = std::snprintf(kopf, sizeof kopf, "Windows fatal exception: %s\n\n", art(signal));
    if (n > 0) schreiben(fd, kopf, static_cast<std::size_t>(n));
    std::vector<call_stack::Frame> eigene;
    call_stack::walk([&](const call_stack::Frame& f) {
      eigene.push_back(f);
      return true;
    });
    // The faulting code begins below the signal's return trampoline; what
    // lies above it is this handler.
    auto trampolin = std::find_if(eigene.begin(), eigene.end(), [](const call_stack::Frame& f) {
      return f.function == "__restore_rt" || f.file.find("sigaction") != std::string::npos;
    });
    if (trampolin != eigene.end()) eigene.erase(eigene.begin(), trampolin + 1);
    std::string stapel =
        faden_auszug::abschnitt("Current thread " + std::to_string(::gettid()) + " (most recent call first):", eigene) +
        faden_auszug::andere_faeden();
    schreiben(fd, stapel.data(), stapel.size());
  }
  // The default action ends the process with the signal, as before.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

void faulthandler_einschalten(const fs::path& pfad) noexcept {
  try {
    schreibsperre::pruefen(pfad, "crash.log");
    std::error_code ec;
    fs::create_directories(pfad.parent_path(), ec);
    int fd = ::open(pfad.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    // The unwinder and the signal slot of the stack reader must not load
    // for the first time inside the handler.
    call_stack::prepare();
    faden_stapel::dieser();
    stack_t stapel{};
    stapel.ss_sp = ersatzstapel;
    stapel.ss_size = sizeof ersatzstapel;
    sigaltstack(&stapel, nullptr);
    struct sigaction sa {};
    sa.sa_sigaction = handler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int s : SIGNALE) sigaction(s, &sa, nullptr);
    int alt = datei.exchange(fd);
    // An earlier handle stays open: a handler running on another thread may
    // still write into it.
    (void)alt;
  } catch (...) {
  }
}

bool faulthandler_scharf() noexcept { return datei.load() >= 0; }

}  // namespace quorvel::absturz
