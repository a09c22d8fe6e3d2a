#include "core/wurfstelle.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <span>
#include <typeinfo>

#include "core/call_stack.h"

namespace quorvel::wurfstelle {
namespace {

constexpr std::size_t PLAETZE = 64;
constexpr std::size_t TIEFE = 48;

struct Wurf {
  const void* objekt = nullptr;
  int anzahl = 0;
  std::array<std::uintptr_t, TIEFE> pcs{};
};

std::mutex& sperre() {
  static std::mutex m;
  return m;
}

std::array<Wurf, PLAETZE>& wuerfe() {
  static std::array<Wurf, PLAETZE> w;
  return w;
}

std::size_t& naechster() {
  static std::size_t n = 0;
  return n;
}

// The object an exception_ptr holds: the library keeps just its address.
const void* objekt_von(const std::exception_ptr& fehler) noexcept {
  static_assert(sizeof(std::exception_ptr) == sizeof(void*));
  const void* objekt = nullptr;
  std::memcpy(&objekt, &fehler, sizeof objekt);
  return objekt;
}

[[gnu::noinline]] void notieren(const void* objekt) noexcept {
  std::array<std::uintptr_t, TIEFE> roh{};
  const int n = call_stack::program_counters(std::span(roh));
  std::lock_guard lock(sperre());
  Wurf& w = wuerfe()[naechster()++ % PLAETZE];
  w.objekt = objekt;
  w.anzahl = std::max(n, 0);
  w.pcs = roh;
}

using Werfen = void (*)(void*, std::type_info*, void (*)(void*));

Werfen bibliothek() noexcept {
  static const Werfen echt = reinterpret_cast<Werfen>(::dlsym(RTLD_NEXT, "__cxa_throw"));
  return echt;
}

}  // namespace

std::vector<std::uintptr_t> adressen(const std::exception_ptr& fehler) noexcept {
  try {
    const void* objekt = objekt_von(fehler);
    if (!objekt) return {};
    std::lock_guard lock(sperre());
    // Newest first: an address the library hands out again belongs to the
    // newer throw.
    for (std::size_t i = 0; i < PLAETZE; ++i) {
      const Wurf& w = wuerfe()[(naechster() + PLAETZE - 1 - i) % PLAETZE];
      if (w.objekt == objekt) return std::vector<std::uintptr_t>(w.pcs.begin(), w.pcs.begin() + w.anzahl);
    }
  } catch (...) {
  }
  return {};
}

}  // namespace quorvel::wurfstelle

extern "C" [[noreturn]] void __cxa_throw(void* objekt, std::type_info* art, void (*weg)(void*)) {
  quorvel::wurfstelle::notieren(objekt);
  const auto echt = quorvel::wurfstelle::bibliothek();
  if (!echt) std::terminate();
  echt(objekt, art, weg);
  __builtin_unreachable();
}
