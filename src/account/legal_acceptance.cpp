#include "account/legal_acceptance.h"

namespace quorvel::account::legal_acceptance {

bool local_access_allowed() noexcept { return false; }

bool cached_accepted() noexcept { return false; }

std::string subject_id(const std::optional<AccountState>&) { return {}; }

}  // namespace quorvel::account::legal_acceptance
