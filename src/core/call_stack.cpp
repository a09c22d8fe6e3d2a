#include "core/call_stack.h"

#include <backtrace.h>
#include <cxxabi.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace quorvel::call_stack {
namespace {

void ignore_error(void*, const char*, int) {}

std::atomic<bool> gelesen{false};
std::atomic<bool> sterbend{false};

// Reading the whole debug information of a large build on a loaded machine
// takes seconds; a child still busy after this is ended and gives nothing.
constexpr auto KIND_FRIST = std::chrono::seconds(30);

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

[[noreturn]] void als_kind(int fd, std::span<const std::uintptr_t> pcs) noexcept {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The parent's crash net would write into the parent's crash log.
  for (int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) ::signal(s, SIG_DFL);
  ::setpriority(PRIO_PROCESS, 0, 10);
  int code = 1;
  try {
    const std::string daten = verpackt(hier(pcs));
    std::size_t weg = 0;
    while (weg < daten.size()) {
      const ssize_t n = ::write(fd, daten.data() + weg, daten.size() - weg);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ::_exit(1);
      weg += static_cast<std::size_t>(n);
    }
    code = 0;
  } catch (...) {
  }
  ::_exit(code);
}

// Everything the child writes until it closes its end; false when the
// deadline passed first or reading failed.
bool bis_zum_ende(int fd, std::string& daten) {
  const auto ende = std::chrono::steady_clock::now() + KIND_FRIST;
  char puffer[1 << 14];
  for (;;) {
    const auto bleibt = std::chrono::duration_cast<std::chrono::milliseconds>(ende - std::chrono::steady_clock::now());
    if (bleibt.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int bereit = ::poll(&p, 1, static_cast<int>(bleibt.count()));
    if (bereit < 0 && errno == EINTR) continue;
    if (bereit <= 0) return false;
    const ssize_t n = ::read(fd, puffer, sizeof puffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    daten.append(puffer, static_cast<std::size_t>(n));
  }
}

// The lookup in a child forked for it: its memory goes with it.
std::vector<std::vector<Frame>> nebenan(std::span<const std::uintptr_t> pcs) {
  std::vector<std::vector<Frame>> alle(pcs.size());
  if (pcs.empty()) return alle;
  int rohr[2];
  if (::pipe2(rohr, O_CLOEXEC) != 0) return alle;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(rohr[0]);
    als_kind(rohr[1], pcs);
  }
  ::close(rohr[1]);
  if (pid < 0) {
    ::close(rohr[0]);
    return alle;
  }
  std::string daten;
  const bool ganz = bis_zum_ende(rohr[0], daten);
  ::close(rohr[0]);
  if (!ganz) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!ganz || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !entpackt(daten, alle)) {
    for (auto& liste : alle) liste.clear();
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

bool symbolised() noexcept { return gelesen.load(); }

std::string describe(const Frame& frame) {
  return "File \"" + frame.file + "\", line " + std::to_string(frame.line) + ", in " + frame.function;
}

}  // namespace quorvel::call_stack
