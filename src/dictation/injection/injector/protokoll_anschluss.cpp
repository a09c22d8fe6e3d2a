#include "dictation/injection/injector/protokoll_anschluss.h"

#include <memory>
#include <mutex>

#include "dictation/injection/injector/zustell_protokoll.h"

namespace quorvel::injector {
namespace {

struct Schreiber {
  std::mutex mutex;
  std::shared_ptr<const Protokoll> aktiv;
};

Schreiber& schreiber() {
  static Schreiber s;
  return s;
}

}  // namespace

void setze_protokoll(Protokoll neu) {
  auto& s = schreiber();
  std::lock_guard guard(s.mutex);
  s.aktiv = neu ? std::make_shared<const Protokoll>(std::move(neu)) : nullptr;
}

void protokoll_zeile(const std::string& zeile) {
  std::shared_ptr<const Protokoll> aktiv;
  {
    auto& s = schreiber();
    std::lock_guard guard(s.mutex);
    aktiv = s.aktiv;
  }
  if (aktiv) {
    (*aktiv)(zeile);
  } else {
    _protokoll(zeile);
  }
}

}  // namespace quorvel::injector
