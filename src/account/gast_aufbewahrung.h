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
// Called without arguments after every change, outside the lock.
void beim_wechsel(std::function<void()> fn);

}  // namespace quorvel::account::gast_aufbewahrung
