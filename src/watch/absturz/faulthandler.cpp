// The net for a fatal native fault. The signal handler may run inside the
// allocator or on an overflowed stack, so it allocates nothing and takes no
// lock it could wait on: it records the return addresses of every thread in
// memory set aside for them and writes only with write(2). Turning addresses
// into files and lines reads the debug information, which allocates a lot;
// a helper process forked when the handler is armed does that from the
// crashed process's memory and appends the thread sections to crash.log.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/call_stack.h"
#include "core/schreibsperre.h"
#include "watch/absturz.h"
#include "watch/faden_auszug.h"
#include "watch/faden_stapel.h"

namespace quorvel::absturz {
namespace {

constexpr int SIGNALE[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int MAX_FAEDEN = 64;
// How long the handler waits for the helper's sections: reading the whole
// debug information of a large build on a loaded machine takes seconds.
constexpr int HELFER_FRIST_MS = 20000;
// Should the handler hang regardless (a lock the unwinder needs held by the
// dying thread), this ends the process, which is dying anyway.
constexpr unsigned NOTBREMSE_S = 30;
constexpr auto FADEN_FRIST = std::chrono::milliseconds(100);

// What the handler records; the helper reads it out of the crashed process
// at the same address, since it is a fork of it.
struct Faden {
  pid_t tid;
  int anzahl;
  std::uintptr_t adressen[faden_stapel::MAX_ADRESSEN];
};
struct Aufnahme {
  int faeden;  // the faulting thread first
  Faden liste[MAX_FAEDEN];
};
Aufnahme aufnahme;

std::atomic<int> datei{-1};
std::atomic<int> helfer_fd{-1};
std::atomic<pid_t> helfer_pid{-1};
std::atomic_flag schreibt = ATOMIC_FLAG_INIT;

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
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    text += w;
    n -= static_cast<std::size_t>(w);
  }
}

void schreiben(int fd, const char* text) noexcept { schreiben(fd, text, std::strlen(text)); }

// `wert` in hexadecimal with a leading 0x, into `aus` (at least 19 bytes).
std::size_t hex(std::uintptr_t wert, char* aus) noexcept {
  char ziffern[16];
  std::size_t n = 0;
  do {
    ziffern[n++] = "0123456789abcdef"[wert & 0xf];
    wert >>= 4;
  } while (wert != 0);
  aus[0] = '0';
  aus[1] = 'x';
  for (std::size_t i = 0; i < n; ++i) aus[2 + i] = ziffern[n - 1 - i];
  return n + 2;
}

// The other threads' addresses, each read by the thread itself (the stack
// reader's signal); a thread that does not answer in time gives none.
void andere_aufnehmen() noexcept {
  const int ordner = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (ordner < 0) return;
  alignas(8) char puffer[4096];
  for (;;) {
    const long n = ::syscall(SYS_getdents64, ordner, puffer, sizeof puffer);
    if (n <= 0) break;
    for (long pos = 0; pos < n;) {
      const auto* eintrag = reinterpret_cast<const dirent64*>(puffer + pos);
      pos += eintrag->d_reclen;
      pid_t tid = 0;
      const char* c = eintrag->d_name;
      for (; *c >= '0' && *c <= '9'; ++c) tid = tid * 10 + (*c - '0');
      if (*c != '\0' || tid == 0 || tid == aufnahme.liste[0].tid || aufnahme.faeden >= MAX_FAEDEN) continue;
      Faden& f = aufnahme.liste[aufnahme.faeden++];
      f.tid = tid;
      f.anzahl = faden_stapel::adressen_in({tid, true}, f.adressen, FADEN_FRIST, true);
    }
  }
  ::close(ordner);
}

// Hands the recording to the helper and waits for its sections.
bool helfer_fragen() noexcept {
  const int s = helfer_fd.load();
  if (s < 0) return false;
  const char los = 'l';
  if (::send(s, &los, 1, MSG_NOSIGNAL) != 1) return false;
  pollfd p{s, POLLIN, 0};
  int bereit;
  while ((bereit = ::poll(&p, 1, HELFER_FRIST_MS)) < 0 && errno == EINTR) {
  }
  char fertig = 0;
  return bereit > 0 && ::read(s, &fertig, 1) == 1;
}

// The faulting thread's raw addresses, after the sections: they hold the
// fault even when the helper could not name a single frame.
void roh_schreiben(int fd) noexcept {
  schreiben(fd, "Current thread's C stack (most recent call first):\n");
  const Faden& f = aufnahme.liste[0];
  char zeile[32] = "  ";
  for (int i = 0; i < f.anzahl; ++i) {
    // The unwinder ends the stack with an address of all ones.
    if (f.adressen[i] == UINTPTR_MAX) continue;
    std::size_t n = 2 + hex(f.adressen[i], zeile + 2);
    zeile[n++] = '\n';
    schreiben(fd, zeile, n);
  }
  schreiben(fd, "\n");
}

void handler(int signal, siginfo_t*, void* kontext) {
  const int fd = datei.load();
  if (fd >= 0 && !schreibt.test_and_set()) {
    ::signal(SIGALRM, SIG_DFL);
    ::alarm(NOTBREMSE_S);
    Faden& selbst = aufnahme.liste[0];
    selbst.tid = static_cast<pid_t>(::syscall(SYS_gettid));
    selbst.anzahl = call_stack::interrupted_program_counters(selbst.adressen, kontext);
    aufnahme.faeden = 1;
    schreiben(fd, "Windows fatal exception: ");
    schreiben(fd, art(signal));
    schreiben(fd, "\n\n");
    andere_aufnehmen();
    helfer_fragen();
    roh_schreiben(fd);
  }
  // The default action ends the process with the signal, as before.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// The helper's sections of one recording, in the one shape of a dump.
std::string abschnitte(const Aufnahme& a) {
  std::vector<faden_stapel::Adressen> stapel;
  for (int i = 0; i < a.faeden; ++i) {
    const Faden& f = a.liste[i];
    stapel.emplace_back(f.adressen, f.adressen + std::clamp(f.anzahl, 0, faden_stapel::MAX_ADRESSEN));
  }
  const auto frames = faden_stapel::nachschlagen(stapel);
  std::string text;
  for (int i = 0; i < a.faeden; ++i) {
    const std::string kopf = (i == 0 ? "Current thread " : "Thread ") + std::to_string(a.liste[i].tid) +
                             " (most recent call first):";
    text += faden_auszug::abschnitt(kopf, frames[static_cast<std::size_t>(i)]);
  }
  return text;
}

// Keeps only `a` and `b` of the descriptors above the standard ones: the
// helper must not hold the program's locks, sockets and files alive.
void nur_behalten(int a, int b) {
  if (a > b) std::swap(a, b);
  if (a > 3) ::close_range(3, static_cast<unsigned>(a - 1), 0);
  if (b > a + 1) ::close_range(static_cast<unsigned>(a + 1), static_cast<unsigned>(b - 1), 0);
  ::close_range(static_cast<unsigned>(b + 1), UINT_MAX, 0);
}

[[noreturn]] void als_helfer(int s, int fd, pid_t kranker) noexcept {
  ::prctl(PR_SET_NAME, "quorvel-absturz");
  for (int sig : SIGNALE) ::signal(sig, SIG_DFL);
  nur_behalten(s, fd);
  try {
    char los = 0;
    ssize_t r;
    while ((r = ::read(s, &los, 1)) < 0 && errno == EINTR) {
    }
    // The program ended without a fault.
    if (r != 1) ::_exit(0);
    auto kopie = std::make_unique<Aufnahme>();
    iovec hier{kopie.get(), sizeof(Aufnahme)};
    iovec dort{&aufnahme, sizeof(Aufnahme)};
    if (::process_vm_readv(kranker, &hier, 1, &dort, 1, 0) == static_cast<ssize_t>(sizeof(Aufnahme))) {
      kopie->faeden = std::clamp(kopie->faeden, 0, MAX_FAEDEN);
      // This process is the one that may hold the debug information.
      call_stack::dying();
      const std::string text = abschnitte(*kopie);
      schreiben(fd, text.data(), text.size());
    }
  } catch (...) {
  }
  const char fertig = 'f';
  (void)::send(s, &fertig, 1, MSG_NOSIGNAL);
  ::_exit(0);
}

// The helper for `fd`, started now: forking at the fault would copy a
// process whose locks the fault may have left held.
void helfer_starten(int fd) noexcept {
  int paar[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, paar) != 0) return;
  const pid_t selbst = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(paar[0]);
    als_helfer(paar[1], fd, selbst);
  }
  ::close(paar[1]);
  if (pid < 0) {
    ::close(paar[0]);
    return;
  }
  // The helper reads this process's memory, which a restricted ptrace
  // scope allows only to a named reader.
  ::prctl(PR_SET_PTRACER, static_cast<unsigned long>(pid));
  const int alter_fd = helfer_fd.exchange(paar[0]);
  const pid_t alter_pid = helfer_pid.exchange(pid);
  if (alter_fd >= 0) ::close(alter_fd);
  // The earlier helper ends once its socket closes.
  if (alter_pid > 0) {
    while (::waitpid(alter_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace

namespace {

// Arms the handler on `fd`, which it keeps.
void scharf_machen(int fd) noexcept {
  try {
    // The unwinder and the signal slot of the stack reader must not load
    // for the first time inside the handler.
    call_stack::prepare();
    faden_stapel::dieser();
    stack_t stapel{};
    stapel.ss_sp = ersatzstapel;
    stapel.ss_size = sizeof ersatzstapel;
    sigaltstack(&stapel, nullptr);
    helfer_starten(fd);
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

}  // namespace

void faulthandler_einschalten(const fs::path& pfad) noexcept {
  try {
    schreibsperre::pruefen(pfad, "crash.log");
    std::error_code ec;
    fs::create_directories(pfad.parent_path(), ec);
    int fd = ::open(pfad.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    scharf_machen(fd);
  } catch (...) {
  }
}

void faulthandler_auf_fehlerausgabe() noexcept {
  const int fd = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
  if (fd >= 0) scharf_machen(fd);
}

bool faulthandler_scharf() noexcept { return datei.load() >= 0; }

}  // namespace quorvel::absturz
