#include "umgebungswache.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::testing::e2e::umgebungswache {
namespace {

std::atomic<bool> wach{false};
std::mutex geschrieben_lock;
std::vector<std::string>& geschrieben() {
  static auto* namen = new std::vector<std::string>;
  return *namen;
}

void notieren(const char* name) {
  if (!wach.load()) return;
  std::lock_guard lock(geschrieben_lock);
  geschrieben().emplace_back(name ? name : "");
}

template <class F>
F echt(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

void scharf() {
  {
    std::lock_guard lock(geschrieben_lock);
    geschrieben().clear();
  }
  wach.store(true);
}

std::vector<std::string> abschalten() {
  wach.store(false);
  std::lock_guard lock(geschrieben_lock);
  return std::exchange(geschrieben(), {});
}

}  // namespace quorvel::testing::e2e::umgebungswache

// The writers of the environment of this binary, each noted and then done
// by the C library's own.
extern "C" int setenv(const char* name, const char* wert, int ersetzen) noexcept {
  quorvel::testing::e2e::umgebungswache::notieren(name);
  using Echt = int (*)(const char*, const char*, int);
  static const Echt echt = quorvel::testing::e2e::umgebungswache::echt<Echt>("setenv");
  return echt(name, wert, ersetzen);
}

extern "C" int unsetenv(const char* name) noexcept {
  quorvel::testing::e2e::umgebungswache::notieren(name);
  using Echt = int (*)(const char*);
  static const Echt echt = quorvel::testing::e2e::umgebungswache::echt<Echt>("unsetenv");
  return echt(name);
}

extern "C" int putenv(char* eintrag) noexcept {
  const char* gleich = std::strchr(eintrag, '=');
  const std::string name = gleich ? std::string(eintrag, static_cast<std::size_t>(gleich - eintrag)) : eintrag;
  quorvel::testing::e2e::umgebungswache::notieren(name.c_str());
  using Echt = int (*)(char*);
  static const Echt echt = quorvel::testing::e2e::umgebungswache::echt<Echt>("putenv");
  return echt(eintrag);
}
