#include "account/legal_acceptance.h"

namespace quorvel::account::legal_acceptance {

// The acceptance proofs are checked by the legal-terms component, which this
// build does not have: nothing counts as accepted.
bool local_access_allowed() noexcept { return false; }

bool cached_accepted() noexcept { return false; }

std::string subject_id(const std::optional<AccountState>& state) {
  return state ? session_identity(*state).first : std::string();
}

}  // namespace quorvel::account::legal_acceptance
