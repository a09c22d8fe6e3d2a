#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "account/account.h"

namespace quorvel::account {

struct ResultPair;

namespace intern {

// A POST without a token; none when no answer came (no connection, time-out,
// unreadable answer), which every caller here shows as being offline.
std::optional<ResultPair> senden(std::string_view pfad, const Json& body, double timeout = 8.0);

// Typed text without its surrounding white space.
std::string getrimmt(const std::string& text);

// What identifies this device to the server in a sign-in or guest-start
// body: fingerprint, device_name and app_version, appended in that order.
void geraete_angaben(Json& body);

// The end of a sign-in or guest start once the server answered: the device
// limit, a refusal or an answer without tokens (its sentence, else
// `fallback_key`'s), or the session the token answer stores.
AccountState token_antwort(const ResultPair& antwort, std::string_view fallback_key);

}  // namespace intern
}  // namespace quorvel::account
