#pragma once

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "account/account.h"

// The sign-in view's state and what an account client's answer shows in
// it. Qt-free.
namespace quorvel::fenster::anmeldung {

using Json = nlohmann::ordered_json;
using Uebersetzer = std::function<std::string(const std::string& key)>;

// The view state: statusText, statusKind ("info" when empty), devices (a
// copy; empty when none), done, needs2fa.
Json view_state(const std::string& text, const std::string& kind, const Json& devices = nullptr, bool done = false,
                bool needs2fa = false);

// The result an answer of the account client gives: none -> "login.err.failed";
// a device limit -> its devices (a device without a name under its id);
// signed in -> done; else its message (or "login.err.failed") as an error.
Json login_payload(const account::AccountState* st, const Uebersetzer& t);

// Overwrites a secret's bytes before it is emptied.
void vergessen(std::string& geheim) noexcept;

}  // namespace quorvel::fenster::anmeldung

namespace quorvel::fenster::anmeldung {

// The account page's device records (id, name, current, lastSeenAt,
// createdAt) of the server's entries, in their order; none when a time
// stamp is no whole number, so the list shown stays as it was.
std::optional<Json> map_devices(const Json& eintraege, const std::string& ohne_name);

}  // namespace quorvel::fenster::anmeldung
