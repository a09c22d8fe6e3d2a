#include "account/besitz_stand.h"

#include "account/account.h"
#include "account/zustand_intern.h"

namespace quorvel::account {

Besitz besitz_lesen() {
  // Owner and write state under the lock every writer takes before it raises
  // the write state, so a current write state still describes this owner.
  const std::lock_guard lock(intern::state_lock());
  std::string owner = rescue_owner_key();
  return Besitz{.owner = std::move(owner), .stand = intern::schreibstand()};
}

bool besitz_unveraendert(const Besitz& besitz) noexcept { return besitz.stand == intern::schreibstand(); }

}  // namespace quorvel::account
