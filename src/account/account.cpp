#include "account/account.h"

namespace quorvel::account {

std::string rescue_owner_key() noexcept { return "local"; }

}  // namespace quorvel::account
