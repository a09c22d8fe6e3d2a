// Every thread of the program gets a signal stack of its own as it starts:
// the fault handler must run on one when a thread overflows its stack, and
// no other place sees every thread start (ours, Qt's and the libraries').
// The start program's pthread_create comes first in the lookup of every
// library, so it wraps the C library's.
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <new>

namespace {

using Erzeugen = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

Erzeugen echtes_erzeugen() {
  static const auto echt = reinterpret_cast<Erzeugen>(::dlsym(RTLD_NEXT, "pthread_create"));
  return echt;
}

// The thread's signal stack, with a page below it that stops an overflow of
// the handler itself; given back when the thread ends.
class Ersatzstapel {
 public:
  Ersatzstapel() {
    seite_ = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    groesse_ = std::max<std::size_t>(64 * 1024, 4 * static_cast<std::size_t>(::sysconf(_SC_MINSIGSTKSZ)));
    void* p = ::mmap(nullptr, seite_ + groesse_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                     -1, 0);
    if (p == MAP_FAILED) return;
    ::mprotect(p, seite_, PROT_NONE);
    stack_t s{};
    s.ss_sp = static_cast<char*>(p) + seite_;
    s.ss_size = groesse_;
    if (::sigaltstack(&s, nullptr) != 0) {
      ::munmap(p, seite_ + groesse_);
      return;
    }
    speicher_ = p;
  }
  ~Ersatzstapel() {
    if (!speicher_) return;
    stack_t aus{};
    aus.ss_flags = SS_DISABLE;
    ::sigaltstack(&aus, nullptr);
    ::munmap(speicher_, seite_ + groesse_);
  }
  Ersatzstapel(const Ersatzstapel&) = delete;
  Ersatzstapel& operator=(const Ersatzstapel&) = delete;

 private:
  void* speicher_ = nullptr;
  std::size_t seite_ = 0;
  std::size_t groesse_ = 0;
};

struct Start {
  void* (*lauf)(void*);
  void* arg;
};

void* mit_ersatzstapel(void* p) {
  const Start start = *static_cast<Start*>(p);
  delete static_cast<Start*>(p);
  thread_local Ersatzstapel stapel;
  return start.lauf(start.arg);
}

}  // namespace

extern "C" int pthread_create(pthread_t* faden, const pthread_attr_t* attr, void* (*lauf)(void*), void* arg) noexcept {
  const Erzeugen echt = echtes_erzeugen();
  if (!echt) return EAGAIN;
  auto* start = new (std::nothrow) Start{lauf, arg};
  if (!start) return echt(faden, attr, lauf, arg);
  const int r = echt(faden, attr, mit_ersatzstapel, start);
  if (r != 0) delete start;
  return r;
}
