#include "account/konto_sync.h"

#include <atomic>

namespace quorvel::account::sync {

namespace {
std::atomic<std::shared_ptr<Dienst>> aktiv;
}

std::shared_ptr<Dienst> dienst() { return aktiv.load(); }
void setze_dienst(std::shared_ptr<Dienst> neu) { aktiv.store(std::move(neu)); }

}  // namespace quorvel::account::sync
