#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "account/account.h"

// Requests that need the signed-in session: checked to be still the
// caller's session, sent with a fresh access token, refused locally where
// sending would be pointless.
namespace quorvel::account {

struct ResultPair;

// What the server answered, or a local answer: no session (no status,
// "not_logged_in"), 401 "session_ended", 409 "session_changed", 429
// "rate_limited" with "retry_after" while refreshes are held back and the
// token has expired. A 403/409 "legal_acceptance_required" is recorded with
// the legal-terms lock. Raises like `_req` when the server cannot be
// reached.
ResultPair _auth_req(std::string_view method, std::string_view path, const Json& body = nullptr,
                     double timeout = 8.0);

// `_auth_req` while this thread is bound to the session (`identity`,
// `generation`) a user action began under: another account or session gets
// 409 "session_changed". The previous binding comes back afterwards.
ResultPair _auth_req_for(std::string_view method, std::string_view path, const Json& body,
                         const std::pair<std::string, std::string>& identity,
                         std::optional<std::uint64_t> generation);

}  // namespace quorvel::account
