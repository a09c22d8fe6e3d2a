#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "account/account.h"

// The signed-in account's acceptance of the terms of use and its
// acknowledgement of the privacy notice. The account server keeps the
// record and hands out a signed proof; the proof kept in account.bin lets
// the program start and work offline. Which pair of versions an account must
// accept is the build's, until the server's status answer names another
// (remembered per account for the life of the process, never on disk).
// Sentences are German unless the function says otherwise.
namespace quorvel::account::legal_acceptance {

using Paar = std::pair<std::string, std::string>;

// The build's own version pair.
extern const std::string TERMS_VERSION;
extern const std::string PRIVACY_VERSION;
// (terms SHA-256, privacy SHA-256) of the published texts of the build's
// pair, upper-case hex; a proof of exactly that pair counts only with one.
const std::vector<Paar>& DOCUMENT_HASH_PAIRS();
// Full addresses of the texts of that pair on the account service's site.
extern const std::string TERMS_URL;
extern const std::string PRIVACY_URL;
extern const std::string TERMS_URL_EN;
extern const std::string PRIVACY_URL_EN;

// The runtime-component protection notice: compared for equality only.
inline constexpr const char* MICROSOFT_PROTECTION_VERSION = "2026-10-10-ms-v1";
// The notice text of a legal language ("de"; every other code "en") and its
// SHA-256 as 64 lower-case hex digits.
const std::string& microsoft_protection_text(std::string_view language);
const std::string& microsoft_protection_hash(std::string_view language);

// A version label is "YYYY-MM-DD-vN" as a whole, ASCII digits only. True
// only when both labels are valid and `fassung` is not older than `gegen`
// (date first, then the number as an integer).
bool _nicht_aelter(std::string_view fassung, std::string_view gegen);

// The pair `subject` must accept: the server's last named one, else the
// build's. Memory only; any thread.
Paar soll_fassung(const std::string& subject = {});
// The addresses of the two texts for a legal language: the server's named
// ones for this account, else the built-in pair ("de" German, else English).
Paar urls(const std::string& language, const std::string& subject = {});
// Only the status fetch writes here. `annahmen` is the acceptance count read
// before its request: an answer that left the server before an acceptance
// was stored here cannot bring the requirement for the same pair back.
void _merke_server_stand(const std::string& subject, const std::string& terms, const std::string& privacy,
                         bool required, const std::string& language, const Paar& urls_paar, std::uint64_t annahmen);
// The server's last answer for `subject` demanded the acceptance.
bool _server_verlangt_annahme(const std::string& subject) noexcept;
// Acceptances stored in this run, all accounts.
std::uint64_t annahmen() noexcept;
// The sentence for a legal request answered with 404 (not published yet);
// empty for any other status.
std::string _deployment_error(std::optional<int> code);

// "de" for a German interface (or one that cannot be asked), else "en".
std::string current_language() noexcept;
std::string _de_en(std::string_view de, std::string_view en);

// The account, taken only from the verified server-signed token of `state`;
// empty when there is none. Also of an expired token, so it works offline.
std::string subject_id(const std::optional<AccountState>& state);
std::string subject_id(const AccountState& state);

// Whether the state (null: account.bin read now) holds a valid signed proof
// of the acceptance this account needs now. Local only; never raises.
bool cached_accepted(const AccountState* st = nullptr) noexcept;

// Keeps a verified proof of `purpose` for `expected_subject` in the account
// state under `field` ("legal_proof" or "sync_proof"), under the state lock;
// true when it was read back. Errors of the state file pass to the caller.
bool store_proof(const std::string& proof, const std::string& field, const std::string& purpose,
                 const std::string& expected_subject);
// Takes a server-confirmed acceptance of exactly the required pair over:
// stores the proof, counts the acceptance, and releases the server paths
// when the proof then counts. The result of the proof check.
bool _mark_accepted(const std::string& terms_version, const std::string& privacy_version,
                    const std::string& expected_subject, const std::string& proof = {});

// One authorised request for the signed-in account, only while it is
// `expected_subject` (when given) before and after the session was made
// fresh. `status` is none when nothing was sent; `subject` is empty when no
// account could be established. Network errors raise to the caller.
struct Gepinnt {
  std::string subject;
  std::optional<int> status;
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
};
Gepinnt pinned_request(std::string_view method, std::string_view path,
                       const nlohmann::ordered_json& body = nullptr,
                       const std::optional<std::string>& expected_subject = std::nullopt);

// The result of `status` and `accept`: `status` is "accepted", "required",
// "error" or "offline"; `error` the user's sentence, empty on success.
struct Ergebnis {
  std::string status;
  std::string error;
  std::string termsVersion;
  std::string privacyVersion;
  std::string language;
  std::string termsUrl;
  std::string privacyUrl;
};
// Fetches, remembers and (when nothing is required) takes over the server's
// legal state. Blocks for the network: worker threads only.
Ergebnis status();
// Records the acceptance on the server for `expected_subject` and keeps the
// proof. Blocks for up to two round trips and a status fetch.
Ergebnis accept(const std::string& terms_version, const std::string& privacy_version,
                const std::string& language = "de",
                const std::optional<std::string>& expected_subject = std::nullopt);

// Local use (dictation, delivery) is allowed: a current acceptance, or the
// development preview for this sign-in. Null: account.bin read now. Never
// raises.
bool local_access_allowed(const AccountState* st) noexcept;
bool local_access_allowed() noexcept;
// Why the server paths that need the acceptance are closed: "" (open, or
// nobody signed in), "annehmen" (no current acceptance, also during the
// preview) or "aktualisieren" (accepted, but the server refused lately).
std::string sperrgrund(const AccountState* st = nullptr) noexcept;

// The development preview: in the unpacked live run only, a signed-in
// developer passes the mask without accepting. Bound to the account, its
// sign-in session and the build's pair; memory only.
bool development_preview_available() noexcept;
bool development_preview_active(const AccountState* st = nullptr) noexcept;
bool start_development_preview(const std::string& expected_subject) noexcept;
void stop_development_preview() noexcept;

}  // namespace quorvel::account::legal_acceptance
