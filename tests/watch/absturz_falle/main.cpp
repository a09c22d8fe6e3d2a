// quorvel_absturz_falle <crash.log>|- zugriff|ueberlauf|ueberlauf_faden|abbruch
// Arms the fault handler on the file ("-": on the standard error), starts two idle threads, then shuts
// the allocator: from there on any allocation ends the process with code 97
// and a line on stderr. Then it faults as told: an access through a null
// pointer, a recursion that overflows the stack (of the main thread or of
// one more thread), or abort().
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "watch/absturz.h"

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {

std::atomic<bool> zu{false};

void pruefen() {
  if (!zu.load(std::memory_order_relaxed)) return;
  static const char text[] = "allocation inside the fault handler\n";
  (void)::write(2, text, sizeof text - 1);
  ::_exit(97);
}

volatile int* nichts = nullptr;
volatile int grenze = -1;

[[gnu::noinline]] void zugriff_ins_leere() { *nichts = 1; }

[[gnu::noinline]] int ueberlaufen(int tiefe) {
  volatile char platz[512];
  platz[0] = static_cast<char>(tiefe);
  if (tiefe == grenze) return 0;
  return ueberlaufen(tiefe + 1) + platz[0];
}

}  // namespace

extern "C" {
void* malloc(size_t n) {
  pruefen();
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t g) {
  pruefen();
  return __libc_calloc(n, g);
}
void* realloc(void* p, size_t n) {
  pruefen();
  return __libc_realloc(p, n);
}
void* memalign(size_t a, size_t n) {
  pruefen();
  return __libc_memalign(a, n);
}
void* aligned_alloc(size_t a, size_t n) {
  pruefen();
  return __libc_memalign(a, n);
}
int posix_memalign(void** p, size_t a, size_t n) {
  pruefen();
  *p = __libc_memalign(a, n);
  return *p ? 0 : ENOMEM;
}
void free(void* p) { __libc_free(p); }
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  if (std::string_view(argv[1]) == "-") {
    quorvel::absturz::faulthandler_auf_fehlerausgabe();
  } else {
    quorvel::absturz::faulthandler_einschalten(argv[1]);
  }
  std::atomic<int> bereit{0};
  for (int i = 0; i < 2; ++i) {
    std::thread([&bereit] {
      ++bereit;
      ::pause();
    }).detach();
  }
  const std::string_view art = argv[2];
  // The threads' start may allocate; their pause does not.
  while (bereit.load() < 2) std::this_thread::yield();
  zu.store(true);
  if (art == "zugriff") zugriff_ins_leere();
  if (art == "ueberlauf") return ueberlaufen(0);
  if (art == "ueberlauf_faden") {
    zu.store(false);
    std::thread([] {
      zu.store(true);
      ueberlaufen(0);
    }).join();
  }
  if (art == "abbruch") std::abort();
  return 3;
}
