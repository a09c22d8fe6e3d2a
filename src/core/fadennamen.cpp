#include "core/fadennamen.h"

#include <pthread.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace quorvel::fadennamen {
namespace {

struct Register {
  std::mutex lock;
  std::map<const void*, std::string> namen;
};

// Never destroyed: threads may still end while the process exits.
Register& reg() {
  static auto* r = new Register;
  return *r;
}

// Lives as long as its thread; its address is the thread's key.
struct Eintrag {
  bool drin = false;
  ~Eintrag() {
    if (!drin) return;
    auto& r = reg();
    std::lock_guard l(r.lock);
    r.namen.erase(this);
  }
};

thread_local Eintrag eintrag;

}  // namespace

std::string kurzform(std::string_view name) {
  constexpr std::size_t GRENZE = 15;
  if (name.size() <= GRENZE) return std::string(name);
  std::size_t n = GRENZE;
  // Back to the start of the character byte GRENZE belongs to.
  while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  return std::string(name.substr(0, n));
}

void benennen(std::string_view name, std::string_view kurz) {
  const std::string os = kurz.empty() ? kurzform(name) : kurzform(kurz);
  ::pthread_setname_np(::pthread_self(), os.c_str());
  auto& r = reg();
  std::lock_guard l(r.lock);
  r.namen[&eintrag] = std::string(name);
  eintrag.drin = true;
}

std::vector<std::string> lebende(std::string_view praefix) {
  std::vector<std::string> aus;
  {
    auto& r = reg();
    std::lock_guard l(r.lock);
    for (const auto& [_, name] : r.namen) {
      if (std::string_view(name).starts_with(praefix)) aus.push_back(name);
    }
  }
  // Byte order of UTF-8 is code-point order.
  std::sort(aus.begin(), aus.end());
  return aus;
}

}  // namespace quorvel::fadennamen
