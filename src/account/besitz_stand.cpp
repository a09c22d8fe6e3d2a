#include "account/besitz_stand.h"

#include "account/account.h"

namespace quorvel::account {
namespace {

// Nothing writes the account file until sign-in exists; its writes count here.
constexpr std::uint64_t SCHREIBSTAND = 0;

}  // namespace

Besitz besitz_lesen() { return Besitz{.owner = rescue_owner_key(), .schreibstand = SCHREIBSTAND}; }

bool besitz_unveraendert(const Besitz& besitz) noexcept { return besitz.schreibstand == SCHREIBSTAND; }

}  // namespace quorvel::account
