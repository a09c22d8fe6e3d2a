#pragma once

#include <nlohmann/json.hpp>

#include <functional>

// The guest retention notice the account server reports with GET /me: the
// rule after how many inactive days a guest account goes, and a welcome
// back once a scheduled removal was lifted. Memory only, any thread.
namespace quorvel::account::gast_aufbewahrung {

using Json = nlohmann::ordered_json;

// The notice a 200 body of GET /me gives: empty, or `inaktivTage`,
// `fristTage`, `zurueck`, `rueckkehrAt`. Pure.
Json aus_me(const Json& body);
// Takes the notice of a 200 body of GET /me; true when it changed, and the
// change callbacks have run then.
bool uebernehmen(const Json& body);
// A copy of the notice held now.
Json stand();
// Drops the notice at sign-out; true when one was held.
bool vergessen();
// Registers `fn` to be called without arguments after every change, on the
// thread that changed the notice and outside the lock; one registered while
// a change is being told hears the next one. The token ends the
// registration (0: `fn` was empty and nothing was registered).
using Token = unsigned long long;
Token beim_wechsel(std::function<void()> fn);
void wechsel_abmelden(Token token);

}  // namespace quorvel::account::gast_aufbewahrung
