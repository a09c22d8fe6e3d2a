#include "models/texte.h"

#include <mutex>

namespace quorvel::modelltexte {
namespace {

std::mutex sperre;
std::function<std::string(std::string_view, const Werte&)>& uebersetzer_slot() {
  static auto* f = new std::function<std::string(std::string_view, const Werte&)>;
  return *f;
}

}  // namespace

std::string t(std::string_view key, const Werte& werte) {
  std::function<std::string(std::string_view, const Werte&)> f;
  {
    std::lock_guard l(sperre);
    f = uebersetzer_slot();
  }
  if (f) {
    try {
      return f(key, werte);
    } catch (...) {
    }
  }
  return std::string(key);
}

void set_uebersetzer(std::function<std::string(std::string_view, const Werte&)> uebersetzer) {
  std::lock_guard l(sperre);
  uebersetzer_slot() = std::move(uebersetzer);
}

}  // namespace quorvel::modelltexte
