#include "account/rechtsstand_sperre.h"

#include <atomic>

namespace quorvel::account::rechtsstand_sperre {

namespace {
std::atomic<bool> sperre{false};
}

bool gesperrt() noexcept { return sperre.load(); }
void sperren() noexcept { sperre.store(true); }
void freigeben() noexcept { sperre.store(false); }

}  // namespace quorvel::account::rechtsstand_sperre
