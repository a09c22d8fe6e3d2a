#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "account/sync/sync.h"

// The account's cloud storage as the program's own data reach it: a bundle
// is pulled, merged with the local state and pushed back, only while the
// signed-in account and its signed sync consent are still the ones the
// snapshot was taken for.
namespace quorvel::account::sync {

using Json = nlohmann::ordered_json;

inline constexpr const char* BUENDEL_HISTORY = "history";
inline constexpr const char* BUENDEL_STATS = "stats";
inline constexpr const char* BUENDEL_DICT = "dict";

class Dienst {
 public:
  virtual ~Dienst() = default;
  // The signed consent generation behind `stand` with its proof; none
  // without an explicit choice behind it. Taken before any data are built.
  virtual std::optional<SyncAuthority> capture_authority(const Json& stand) = 0;
  // A valid signed consent for this account and version, current legal
  // terms, and sync not switched off on this PC.
  virtual bool allowed(const Json& stand) = 0;
  virtual bool authority_current(const SyncAuthority& authority) = 0;
  // The account subject the loaded history and statistics (bound to these
  // account keys) belong to; empty when they belong to another.
  virtual std::string snapshot_subject(const std::string& history_key, const std::string& stats_key) = 0;
  // Pulls the stored bundle `name`, merges `payload` in by the bundle's own
  // rule and pushes the result, unless subject or authority changed.
  virtual Austausch pull_merge_push(const std::string& name, const Json& payload, const std::string& expected_subject,
                                    const SyncAuthority& expected_authority) = 0;
};

// The service; none until the program sets one.
std::shared_ptr<Dienst> dienst();
void setze_dienst(std::shared_ptr<Dienst> dienst);

// The service against the account server: consent from account.bin, the
// exchange of sync.h, each bundle merged by its own rule. `grenzen` gives
// the history caps in force on this device (most live, most trash
// entries). `stats_merge` unites the usage figures; it lives with them,
// above this library. A bundle without a merge rule is not exchanged.
std::shared_ptr<Dienst> konto_dienst(std::function<std::pair<long long, long long>()> grenzen, MergeFn stats_merge = {});

}  // namespace quorvel::account::sync
