#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <string_view>

// The hand-over from a guest to the account the guest becomes: which guest an
// account inherits from (remembered for this run only) and the copy of one
// per-account file from the guest's protection to the account's.
namespace quorvel::gast_erbe {

// Remembers that the guest `gast_key` became the account `neu_key`; a later
// call for the same account replaces the guest. An empty key, or the same
// key twice, remembers nothing.
void merke(std::string_view gast_key, std::string_view neu_key);

// The guest key `neu_key` inherits from this run, else the empty text; keys
// compare trimmed and lower-cased.
std::string vorgaenger(std::string_view neu_key);

// Copies `quelle` (read under `quell_key`) to `ziel` (written under
// `ziel_key`) only when `ziel` is missing and `quelle` reads as a value other
// than `leer` (what counts as nothing to copy, such as an empty list).
// True only when the copy was written; an account file that appears
// meanwhile is never replaced. Never raises. `quelle` stays.
bool datei_uebernehmen(const std::filesystem::path& quelle, std::string_view quell_key,
                       const std::filesystem::path& ziel, std::string_view ziel_key,
                       const nlohmann::ordered_json& leer = nullptr);

// Forgets every remembered hand-over (a new run, or a test).
void vergessen();

}  // namespace quorvel::gast_erbe
