#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>

// What the consent's readers and its exchange with the server share: the
// process memory (behind one small leaf mutex) and the strict claim readers.
namespace quorvel::account::sync_consent::intern {

long long revision(const std::string& subject);
// The account's next revision, taken and stored in one step.
long long naechste_revision(const std::string& subject);
bool verweigert(const std::string& subject);
void verweigern(const std::string& subject, bool an);
bool alter_server_von(const std::string& subject);
// Marks the account's server as one without generations, with whether the
// consent is active there; none removes the mark.
void alter_server_setzen(const std::string& subject, std::optional<bool> stand);
bool alter_stand_an(const std::string& subject);
void vergessen();

// A text member, empty when absent or no text.
std::string text_von(const nlohmann::ordered_json& obj, const char* key);
// A JSON integer (no flag, no fraction, no exponent) that fits.
std::optional<long long> ganzzahl(const nlohmann::ordered_json& obj, const char* key);
// Only the JSON value true.
bool ist_wahr(const nlohmann::ordered_json& obj, const char* key);
// A number (no flag) above 0.
bool zeit_gilt(const nlohmann::ordered_json& obj, const char* key);
// The verified payload of a signed proof; an empty object otherwise.
nlohmann::ordered_json verifiziert(const std::string& proof);

}  // namespace quorvel::account::sync_consent::intern

namespace quorvel::account::sync_consent {

struct Ergebnis;

// An answer of a server without generations.
bool _altes_protokoll(const nlohmann::ordered_json& answer);
// (proof, pending) of an answer of the current protocol that passes every
// check; (empty, false) otherwise. `status`: the answer of a state read.
std::pair<std::string, bool> _response(const nlohmann::ordered_json& answer, const std::string& subject, bool choice,
                                       std::optional<int> code, std::optional<long long> expected_generation,
                                       bool status);
// One choice sent and, when confirmed, stored.
Ergebnis _post(const std::string& subject, bool choice, const std::string& language, long long revision,
               std::optional<long long> generation = std::nullopt, bool resume = false,
               std::optional<long long> choice_revision = std::nullopt, bool import_legacy = false);
// An open revocation closed against a signed off state of the server.
Ergebnis _confirm_off(const std::string& subject, long long revision);

}  // namespace quorvel::account::sync_consent
