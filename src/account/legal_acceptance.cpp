#include "account/legal_acceptance.h"

namespace quorvel::account::legal_acceptance {

bool local_access_allowed() noexcept { return false; }

}  // namespace quorvel::account::legal_acceptance
