#include "dictation/injection/injector/uebersetzung.h"

#include <atomic>
#include <memory>

#include "dictation/injection/injector/protokoll_anschluss.h"

namespace quorvel::injector {
namespace {

std::atomic<std::shared_ptr<const Uebersetzer>>& eingesetzt() {
  static std::atomic<std::shared_ptr<const Uebersetzer>> slot;
  return slot;
}

}  // namespace

void setze_uebersetzer(Uebersetzer uebersetzer) {
  eingesetzt().store(uebersetzer ? std::make_shared<const Uebersetzer>(std::move(uebersetzer)) : nullptr);
}

std::string t(const std::string& key, const Werte& werte) {
  const auto uebersetzer = eingesetzt().load();
  if (!uebersetzer) {
    return key;
  }
  try {
    return (*uebersetzer)(key, werte);
  } catch (...) {
    // A sentence to the user must never cost the delivery; the key at least
    // names what happened.
    protokoll_zeile("Uebersetzung gescheitert, der Schluessel bleibt stehen");
    return key;
  }
}

}  // namespace quorvel::injector
