#pragma once

#include <string_view>

#include "account/account.h"

namespace quorvel::account {

struct ResultPair;

namespace intern {

// What identifies this device to the server in a sign-in or guest-start
// body: fingerprint, device_name and app_version, appended in that order.
void geraete_angaben(Json& body);

// The end of a sign-in or guest start once the server answered: the device
// limit, a refusal or an answer without tokens (its sentence, else
// `fallback_key`'s), or the session the token answer stores.
AccountState token_antwort(const ResultPair& antwort, std::string_view fallback_key);

}  // namespace intern
}  // namespace quorvel::account
