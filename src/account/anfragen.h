#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace quorvel::account {

struct AccountState;

// What every account request answers: the HTTP status (none only from the
// authorised layer, when there is no session) and the body, always a fresh
// object the caller owns.
struct ResultPair {
  std::optional<int> status;
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
};

// A 2xx answer whose body is no JSON text: no usable answer, like a
// transport failure (those raise core's http errors).
class KeinJson : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ReqOptions {
  // The content-sync proof, sent as "X-Sync-Proof" when not empty.
  std::string sync_proof;
};

// One exchange with the account server at AUTH_BASE + `path`: a JSON body
// (null: none), a bearer token (empty: none), `timeout` seconds for the
// connection and each wait for data. Diagnostic data goes only with the
// user's consent; safe requests are tried again after a server error without
// a retry hint. Raises core's http errors when no answer came and KeinJson
// for a 2xx answer that is not JSON; every status comes back as a status.
ResultPair _req(std::string_view method, std::string_view path, const nlohmann::ordered_json& body = nullptr,
                std::string_view token = {}, double timeout = 8.0, const ReqOptions& options = {});

// The body when it is an object, else a new empty object.
nlohmann::ordered_json _als_koerper(const nlohmann::ordered_json& parsed);

// Whether `current` still belongs to the session `identity` and, when a
// generation is given, no sign-in or sign-out came in between.
bool _same_request(const AccountState& current, const std::pair<std::string, std::string>& identity,
                   std::optional<std::uint64_t> generation = std::nullopt);

// The delay in seconds (at least 1.0) a Retry-After value means now: a
// number or numeric text, or an HTTP date with a zone; none for anything else.
std::optional<double> _retry_after_seconds(const nlohmann::ordered_json& value);

// The base address requests go to.
std::string _basis();
// Test seam: the base address requests go to (empty: AUTH_BASE).
void setze_basis(std::string basis);

}  // namespace quorvel::account
