#pragma once

#include <nlohmann/json.hpp>

#include <stdexcept>

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "account/account.h"

// The signed account state as the program holds it: the stored fields and
// `_signed_payload`, the verified payload of the access token ("sub", "sid"),
// and what the word booking and the account sync ask of it.
namespace quorvel::account {

using Stand = nlohmann::ordered_json;

// The state as the program holds it, its token's payload verified now.
Stand als_stand(const AccountState& st);

// Unreadable account state (a file that is there but cannot be read).
class KontoUnlesbar : public std::runtime_error {
 public:
  KontoUnlesbar() : std::runtime_error("account state unreadable") {}
};
// The stored state as the program holds it; raises KontoUnlesbar for a file
// that is there but cannot be read (a missing one is the signed-out state).
Stand stand_laden();

// The first 16 hex digits of the SHA-1 of the trimmed, lower-cased address;
// empty for an empty address. Only this key ever names an account in files.
std::string account_key(std::string_view email);

// A state with a usable session: a refresh token the server has not refused.
bool is_logged_in(const Stand& stand) noexcept;
// A guest's session (false for a state that cannot be read).
bool ist_gast(const Stand& stand) noexcept;
// The text fields, empty when absent or not texts.
std::string email(const Stand& stand) noexcept;
std::string access_token(const Stand& stand) noexcept;

// ("sub", "sid") of the verified token payload; two states with equal pairs
// belong to the same session.
std::pair<std::string, std::string> session_identity(const Stand& stand) noexcept;

// `ensure_fresh` of frische.h on the state as the program holds it: the
// state to use from now on, renewed when its token runs out within two
// minutes; `stand` itself when nothing changed, or when it cannot be read
// and account.bin neither.
Stand ensure_fresh(const Stand& stand, const std::function<bool()>& guard = {});

}  // namespace quorvel::account
