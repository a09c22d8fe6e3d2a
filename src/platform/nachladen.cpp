#include "platform/nachladen.h"

#include <dlfcn.h>

namespace quorvel::platform {

void* nachgeladen(const char* datei, const char* name) noexcept {
  // A library loaded already answers with the same handle.
  void* bibliothek = ::dlopen(datei, RTLD_NOW | RTLD_LOCAL);
  return bibliothek ? ::dlsym(bibliothek, name) : nullptr;
}

}  // namespace quorvel::platform
