#include "core/call_stack.h"

#include <backtrace.h>
#include <cxxabi.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <typeinfo>
#include <mutex>
#include <string_view>
#include <thread>

namespace quorvel::call_stack {
namespace {

void ignore_error(void*, const char*, int) {}

std::atomic<bool> gelesen{false};
std::atomic<bool> sterbend{false};

// Reading the whole debug information of a large build on a loaded machine
// takes seconds; a helper still busy after this is ended and the lookup
// gives nothing.
constexpr auto HELFER_FRIST = std::chrono::seconds(30);
// The helper keeps what it read for the lookups that come close together
// (the stalls and warnings of a start, the stacks of all threads of one
// report), each of which would otherwise read it all again, and ends after
// this long without one.
constexpr int HELFER_RUHE_MS = 30000;

backtrace_state* state() {
  // Made once and shared by all threads (libbacktrace's threaded mode); the
  // library never frees a state, so it lives for the process.
  static backtrace_state* s = backtrace_create_state(nullptr, 1, ignore_error, nullptr);
  return s;
}

struct Zaehler {
  std::span<std::uintptr_t> out;
  int n = 0;
};

int on_pc(void* data, uintptr_t pc) {
  auto* z = static_cast<Zaehler*>(data);
  if (z->n >= static_cast<int>(z->out.size())) return 1;
  z->out[z->n++] = pc;
  return 0;
}

int on_pc_frame(void* data, uintptr_t, const char* file, int line, const char* function) {
  if (!file) return 0;
  try {
    Frame f{file, line, function ? demangle(function) : std::string()};
    if (!f.file.ends_with("/call_stack.cpp")) static_cast<std::vector<Frame>*>(data)->push_back(std::move(f));
  } catch (...) {
    return 1;
  }
  return 0;
}

// The lookup itself, in this process: from here on it holds the debug
// information.
std::vector<std::vector<Frame>> hier(std::span<const std::uintptr_t> pcs) {
  std::vector<std::vector<Frame>> alle(pcs.size());
  backtrace_state* s = state();
  if (!s) return alle;
  gelesen.store(true);
  for (std::size_t i = 0; i < pcs.size(); ++i) backtrace_pcinfo(s, pcs[i], on_pc_frame, ignore_error, &alle[i]);
  return alle;
}

// What the child hands back: per frame the address's index, the line, and
// the file and function names, each with its length in front.
void zahl_dazu(std::string& aus, std::uint32_t n) { aus.append(reinterpret_cast<const char*>(&n), sizeof n); }

void text_dazu(std::string& aus, const std::string& text) {
  zahl_dazu(aus, static_cast<std::uint32_t>(text.size()));
  aus += text;
}

std::string verpackt(const std::vector<std::vector<Frame>>& alle) {
  std::string aus;
  for (std::size_t i = 0; i < alle.size(); ++i) {
    for (const Frame& f : alle[i]) {
      zahl_dazu(aus, static_cast<std::uint32_t>(i));
      zahl_dazu(aus, static_cast<std::uint32_t>(f.line));
      text_dazu(aus, f.file);
      text_dazu(aus, f.function);
    }
  }
  return aus;
}

struct Leser {
  std::string_view rest;
  bool zahl(std::uint32_t& n) {
    if (rest.size() < sizeof n) return false;
    std::memcpy(&n, rest.data(), sizeof n);
    rest.remove_prefix(sizeof n);
    return true;
  }
  bool text(std::string& t) {
    std::uint32_t n = 0;
    if (!zahl(n) || rest.size() < n) return false;
    t.assign(rest.data(), n);
    rest.remove_prefix(n);
    return true;
  }
};

bool entpackt(std::string_view daten, std::vector<std::vector<Frame>>& alle) {
  Leser l{daten};
  while (!l.rest.empty()) {
    std::uint32_t index = 0, zeile = 0;
    Frame f;
    if (!l.zahl(index) || index >= alle.size() || !l.zahl(zeile) || !l.text(f.file) || !l.text(f.function)) {
      return false;
    }
    f.line = static_cast<int>(zeile);
    alle[index].push_back(std::move(f));
  }
  return true;
}

// Reads exactly `n` bytes; false at the end of the stream, on an error or
// when nothing came for `warte_ms`.
bool lesen(int fd, char* ziel, std::size_t n, int warte_ms) {
  while (n > 0) {
    pollfd p{fd, POLLIN, 0};
    const int bereit = ::poll(&p, 1, warte_ms);
    if (bereit < 0 && errno == EINTR) continue;
    if (bereit <= 0) return false;
    const ssize_t r = ::read(fd, ziel, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    ziel += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

bool schreiben(int fd, const char* daten, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::send(fd, daten, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    daten += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// The helper's loop: a request is the number of addresses and the
// addresses, the answer its length and the packed frames.
[[noreturn]] void als_helfer(int fd) noexcept {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  ::prctl(PR_SET_NAME, "quorvel-stapel");
  // A fork keeps every descriptor of the program: its listening sockets,
  // its display connection, its files. Held here, they would outlive the
  // program for as long as a lookup or the rest takes, and a next start
  // would find the program's port still taken. The debug information is
  // opened afresh by name.
  if (fd > 3) ::close_range(3, static_cast<unsigned>(fd - 1), 0);
  ::close_range(static_cast<unsigned>(fd + 1), ~0U, 0);
  // The parent's crash net would write into the parent's crash log.
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) ::signal(sig, SIG_DFL);
  ::setpriority(PRIO_PROCESS, 0, 10);
  try {
    for (;;) {
      std::uint32_t n = 0;
      if (!lesen(fd, reinterpret_cast<char*>(&n), sizeof n, HELFER_RUHE_MS) || n > (1u << 20)) break;
      std::vector<std::uintptr_t> pcs(n);
      if (!lesen(fd, reinterpret_cast<char*>(pcs.data()), n * sizeof(std::uintptr_t), HELFER_RUHE_MS)) break;
      const std::string antwort = verpackt(hier(pcs));
      const auto laenge = static_cast<std::uint32_t>(antwort.size());
      if (!schreiben(fd, reinterpret_cast<const char*>(&laenge), sizeof laenge) ||
          !schreiben(fd, antwort.data(), antwort.size())) {
        break;
      }
    }
  } catch (...) {
  }
  ::_exit(0);
}

// How many objects the loader has added so far: a helper forked before a
// library was loaded does not know that library's addresses.
int geladen_cb(dl_phdr_info* info, std::size_t, void* data) {
  *static_cast<unsigned long long*>(data) = info->dlpi_adds;
  return 1;
}

unsigned long long geladene_objekte() {
  unsigned long long adds = 0;
  ::dl_iterate_phdr(geladen_cb, &adds);
  return adds;
}

struct Helfer {
  std::mutex sperre;
  pid_t pid = -1;
  int fd = -1;
  unsigned long long objekte = 0;

  void weg() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    if (fd >= 0) ::close(fd);
    pid = -1;
    fd = -1;
  }

  bool bereit() {
    if (pid > 0) {
      // Ended by itself after its rest, or it knows fewer libraries.
      if (::waitpid(pid, nullptr, WNOHANG) == pid) pid = -1;
      if (pid < 0 || objekte != geladene_objekte()) weg();
    }
    if (pid > 0) return true;
    int paar[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, paar) != 0) return false;
    objekte = geladene_objekte();
    const pid_t neu = ::fork();
    if (neu == 0) {
      ::close(paar[0]);
      als_helfer(paar[1]);
    }
    ::close(paar[1]);
    if (neu < 0) {
      ::close(paar[0]);
      return false;
    }
    pid = neu;
    fd = paar[0];
    abholen_am_ende(neu);
    return true;
  }

  // The helper ends by itself after its rest: reaped then, not left a zombie
  // until the next lookup. The wait leaves it unreaped until the lock is
  // held, so its id cannot go to another process that a lookup would signal.
  void abholen_am_ende(pid_t kind) {
    try {
      std::thread([this, kind] {
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(kind), &info, WEXITED | WNOWAIT) < 0) {
          if (errno != EINTR) return;
        }
        std::lock_guard lock(sperre);
        if (pid == kind) weg();
      }).detach();  // the helper record lives for the whole process
    } catch (...) {
      // No thread to spare: the next lookup reaps it, as before.
    }
  }

  bool fragen(std::span<const std::uintptr_t> pcs, std::string& antwort) {
    const auto n = static_cast<std::uint32_t>(pcs.size());
    if (!schreiben(fd, reinterpret_cast<const char*>(&n), sizeof n) ||
        !schreiben(fd, reinterpret_cast<const char*>(pcs.data()), pcs.size_bytes())) {
      return false;
    }
    const int frist = static_cast<int>(std::chrono::milliseconds(HELFER_FRIST).count());
    std::uint32_t laenge = 0;
    if (!lesen(fd, reinterpret_cast<char*>(&laenge), sizeof laenge, frist)) return false;
    antwort.resize(laenge);
    return lesen(fd, antwort.data(), laenge, frist);
  }
};

Helfer& helfer() {
  static auto* h = new Helfer;  // lookups may come while the process ends
  return *h;
}

// The lookup in the helper process: what it reads stays in its memory and
// goes with it.
std::vector<std::vector<Frame>> nebenan(std::span<const std::uintptr_t> pcs) {
  std::vector<std::vector<Frame>> alle(pcs.size());
  if (pcs.empty()) return alle;
  Helfer& h = helfer();
  std::lock_guard lock(h.sperre);
  // A helper that ended at its rest just as it was asked gets one successor.
  for (int versuch = 0; versuch < 2; ++versuch) {
    if (!h.bereit()) return alle;
    std::string antwort;
    if (h.fragen(pcs, antwort) && entpackt(antwort, alle)) return alle;
    for (auto& liste : alle) liste.clear();
    h.weg();
  }
  return alle;
}

}  // namespace

void prepare() noexcept {
  std::uintptr_t pcs[4];
  program_counters(pcs);
}

int program_counters(std::span<std::uintptr_t> out) noexcept {
  backtrace_state* s = state();
  if (!s) return 0;
  Zaehler z{out};
  backtrace_simple(s, 0, on_pc, ignore_error, &z);
  return z.n;
}

int interrupted_program_counters(std::span<std::uintptr_t> out, const void* ucontext) noexcept {
  std::uintptr_t pc = 0;
  if (const auto* uc = static_cast<const ucontext_t*>(ucontext)) {
#if defined(__x86_64__)
    pc = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    pc = static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
#endif
  }
  const int n = program_counters(out);
  // The unwinder reports the interrupted frame's address as it is (no call
  // lies before it); everything ahead of it is the handler and the trampoline.
  for (int i = 0; pc != 0 && i < n; ++i) {
    if (out[i] == pc || out[i] + 1 == pc) {
      std::copy(out.begin() + i, out.begin() + n, out.begin());
      return n - i;
    }
  }
  return n;
}

std::vector<std::vector<Frame>> frames_each(std::span<const std::uintptr_t> pcs) noexcept {
  try {
    return sterbend.load() ? hier(pcs) : nebenan(pcs);
  } catch (...) {
    return std::vector<std::vector<Frame>>(pcs.size());
  }
}

std::vector<Frame> frames_of(std::span<const std::uintptr_t> pcs) noexcept {
  std::vector<Frame> frames;
  try {
    for (auto& liste : frames_each(pcs)) {
      for (auto& f : liste) frames.push_back(std::move(f));
    }
  } catch (...) {
  }
  return frames;
}

void walk(const std::function<bool(const Frame&)>& visit) noexcept {
  try {
    std::uintptr_t pcs[256];
    const int n = program_counters(pcs);
    for (const Frame& f : frames_of(std::span<const std::uintptr_t>(pcs, static_cast<std::size_t>(n)))) {
      if (!visit(f)) return;
    }
  } catch (...) {
  }
}

void dying() noexcept { sterbend.store(true); }

std::string demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && out ? std::string(out.get()) : std::string(name);
}

std::string type_name(const std::exception& e) {
  const std::string name = demangle(typeid(e).name());
  // Namespaces inside template arguments stay: only the class's own go.
  const auto argumente = name.find('<');
  const auto trenner = name.rfind("::", argumente);
  return trenner == std::string::npos ? name : name.substr(trenner + 2);
}

bool symbolised() noexcept { return gelesen.load(); }

std::string describe(const Frame& frame) {
  return "File \"" + frame.file + "\", line " + std::to_string(frame.line) + ", in " + frame.function;
}

}  // namespace quorvel::call_stack
