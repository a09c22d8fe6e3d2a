#include "account/account.h"

namespace quorvel::account {

std::string rescue_owner_key() noexcept { return "local"; }

std::optional<AccountState> load_state_strict() { return std::nullopt; }

}  // namespace quorvel::account
