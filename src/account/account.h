#pragma once

#include <functional>
#include <optional>
#include <string>

// What the rest of the program asks of the account client.
namespace quorvel::account {

// The owner key of rescued and stored audio: "account:" and the signed-in
// account's key, "local" without any account, empty when no owner can be
// told. Until sign-in exists nobody is ever signed in, so every recording
// belongs to "local" and a user who never signed in sees their own audio.
// Never raises.
std::string rescue_owner_key() noexcept;
// Test seam: where the owner key comes from (empty: the account client).
void set_rescue_owner_quelle(std::function<std::string()> quelle);

// The signed account state of the signed-in user or guest; what it holds
// comes with sign-in.
struct AccountState {};
// None while there is no account state, which until sign-in exists is
// always. Raises on a damaged state.
std::optional<AccountState> load_state_strict();

}  // namespace quorvel::account
