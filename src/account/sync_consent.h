#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "account/account.h"

// The voluntary cloud-sync consent of the signed-in account. The account
// server records it and hands out a signed sync proof; this device believes
// only that proof, kept in account.bin (`sync_proof`) beside this device's
// own switch-off (`sync_disabled_locally`) and an off choice the server has
// not confirmed yet (`sync_revocation_pending`). Every sync operation asks
// `allowed`, captures a `SyncAuthority` before it builds its data and
// checks it again before it sends or applies them.
//
// The readers take no lock and never raise. The exchange (`update`,
// `refresh`) blocks on the network under the module's consent lock, which
// is always taken before the account state lock: worker threads only.
namespace quorvel::account::sync_consent {

using Json = nlohmann::ordered_json;

// The version of the consent notice; a proof of another version counts as
// no consent.
extern const std::string VERSION;
extern const std::string NOTICE_DE;
extern const std::string NOTICE_EN;

// What a sync operation captured before it built its data: the account,
// the signed proof as it stood, and its signed consent generation (1 or
// more).
struct SyncAuthority {
  std::string subject;
  std::string proof;
  long long generation = 0;
  bool operator==(const SyncAuthority&) const = default;
};

// The compare-and-set snapshot of the signed consent state a choice is made
// on: (account, signed generation, signed choice revision).
struct Auswahl {
  std::string subject;
  long long generation = 0;
  long long choice_revision = 0;
  bool operator==(const Auswahl&) const = default;
};

// Where a reader takes no state (null), it reads account.bin now.
bool allowed(const AccountState* st = nullptr) noexcept;
// Sync can be switched on for this account now (false only at a server
// without the generation protocol).
bool available(const AccountState* st = nullptr) noexcept;
// Sync runs at an old-protocol server and can only be switched off.
bool abschaltbar(const AccountState* st = nullptr) noexcept;
std::optional<SyncAuthority> capture_authority(const AccountState* st = nullptr) noexcept;
// The authority's own proof still holds, and it is the authority that
// would be captured now (same account and generation).
bool authority_current(const std::optional<SyncAuthority>& authority, const AccountState* st = nullptr);

// The account keys the local stores a sync would read are bound to; a
// store not named is not checked, an empty key is bound to no account.
struct Bindung {
  std::optional<std::string> history;
  std::optional<std::string> statistics;
  std::optional<std::string> dictionary;
};
// The account id when sync is allowed and every named store belongs to the
// signed-in account, else empty text.
std::string snapshot_subject(const Bindung& stores = {}, const AccountState* st = nullptr) noexcept;
std::optional<Auswahl> choice_snapshot(const AccountState* st = nullptr) noexcept;
// The signed status offers to take over older cloud data.
bool legacy_archive_available(const AccountState* st = nullptr) noexcept;

// The verified claims of the stored proof; an empty object without one.
Json _claims(const AccountState& st) noexcept;
// The signed consent generation of `subject` in the stored proof.
std::optional<long long> _generation(const AccountState& st, const std::string& subject);
// The proof of an old server's answer when it signs exactly the choice
// `granted` for `subject`; empty text otherwise.
std::string _alter_beweis(const Json& body, const std::string& subject, bool granted);
// The one writer of the stored record, under the account state lock: only
// for `subject`, only while `revision` (when given) is still this process's
// revision of the account's choice; the proof is replaced only when one is
// given. True when the record was read back as written.
bool _save(const std::string& subject, bool blocked, bool pending = false,
           const std::optional<std::string>& proof = std::nullopt, std::optional<long long> revision = std::nullopt);

struct Ergebnis {
  bool ok = false;
  std::string error;
  bool netz = false;
  bool pending = false;
  bool unavailable = false;
  bool gast = false;
  std::string message;
};
// Reads the server's consent state, adopts it, and finishes a revocation
// that is still open.
Ergebnis refresh();
// Switches the consent for the signed-in account, which must be
// `expected_subject` when given. This form takes the choice snapshot from
// the state it loads.
Ergebnis update(bool granted, const std::string& language, const std::optional<std::string>& expected_subject);
// The same with the snapshot the caller took when it showed the choice;
// `import_legacy` asks the server to take over older cloud data (grants
// only).
Ergebnis update(bool granted, const std::string& language, const std::optional<std::string>& expected_subject,
                const std::optional<Auswahl>& expected_choice, bool import_legacy = false);

// This process's revision of the account's choice (0 before any).
long long _revision(const std::string& subject);
// The process memory emptied, as at a start (tests).
void _vergessen();

}  // namespace quorvel::account::sync_consent
