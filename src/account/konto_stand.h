#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <utility>

// The signed account state as the program holds it (`email`,
// `access_token`, and `_signed_payload` with the verified "sub" and "sid"),
// and what the word booking and the account sync ask of it.
namespace quorvel::account {

using Stand = nlohmann::ordered_json;

// The first 16 hex digits of the SHA-1 of the trimmed, lower-cased address;
// empty for an empty address. Only this key ever names an account in files.
std::string account_key(std::string_view email);

// A state with a usable session: an access token that is a non-empty text.
bool is_logged_in(const Stand& stand) noexcept;
// The text fields, empty when absent or not texts.
std::string email(const Stand& stand) noexcept;
std::string access_token(const Stand& stand) noexcept;

// ("sub", "sid") of the verified token payload; two states with equal pairs
// belong to the same session.
std::pair<std::string, std::string> session_identity(const Stand& stand) noexcept;

// A state whose session is fresh. The token renewal comes with sign-in; until
// then no session can run out, so the state comes back as it is and nothing
// is stored, whatever `guard` answers.
Stand ensure_fresh(const Stand& stand, const std::function<bool()>& guard = {});

}  // namespace quorvel::account
