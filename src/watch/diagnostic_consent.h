#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "account/account.h"

// Freiwillige, signierte und kontogebundene Diagnosefreigabe: the user's
// consent to automatic diagnostics, bound to the signed-in account and one
// consent text version, counting only while the account server confirmed
// it with a signed proof. Every automatic diagnostic transfer asks `allowed`.
namespace quorvel::diagnostic_consent {

using Json = nlohmann::ordered_json;

inline constexpr const char* VERSION = "2026-10-03-v1";
inline constexpr const char* PROOF_PURPOSE = "diagnostic-proof";

// Queries; no network, never raise. `st` null: account.bin is read.
bool allowed(const account::AccountState* st = nullptr) noexcept;
bool gewaehlt(const account::AccountState* st = nullptr) noexcept;
bool konto_freigabe_aktiv(const account::AccountState* st = nullptr) noexcept;
bool widerruf_offen(const std::string& subject) noexcept;

// The stored proof payload of the account in this consent version, or an
// empty object.
Json _nachweis(const account::AccountState& st, const std::string& subject) noexcept;

// Switches diagnostics off on this device at once, without the network;
// true when the local write was read back.
bool disable_locally(const std::string& subject) noexcept;

// {"ok": true, "error": ""}, or {"ok": false, "error": text, "key": key}.
// `enabled` must be a JSON boolean.
Json update(const Json& enabled, const std::optional<std::string>& expected_subject = std::nullopt) noexcept;
// Fetches the server's consent of the signed-in account; retries a pending
// switch-off instead. {"ok": bool}.
Json refresh() noexcept;

// The proof token of a server answer, none when it does not pass.
std::optional<std::string> _response(const Json& body, const std::string& subject, const Json& enabled);

// What happens after a confirmed switch-off: the error queue emptied and the
// pending crash report removed (set at start-up; unset, nothing).
void set_nach_widerruf(std::function<void()> aufraeumen);

// Test seam: forgets the run's registries.
void _vergessen();

}  // namespace quorvel::diagnostic_consent
