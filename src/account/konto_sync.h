#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

// The account's cloud storage as the program's own data reach it: a bundle
// is pulled, merged with the local state and pushed back, only while the
// signed-in account and its signed sync consent are still the ones the
// snapshot was taken for.
namespace quorvel::account::sync {

using Json = nlohmann::ordered_json;

inline constexpr const char* BUENDEL_HISTORY = "history";
inline constexpr const char* BUENDEL_STATS = "stats";

class Dienst {
 public:
  virtual ~Dienst() = default;
  // The signed generation of the cloud-sync consent in `stand`; empty
  // without one. Taken before any data are built.
  virtual std::string capture_authority(const Json& stand) = 0;
  // A valid signed consent for this account and version, current legal
  // terms, and sync not switched off on this PC.
  virtual bool allowed(const Json& stand) = 0;
  virtual bool authority_current(const std::string& authority) = 0;
  // The account subject the loaded history and statistics (bound to these
  // account keys) belong to.
  virtual std::string snapshot_subject(const std::string& history_key, const std::string& stats_key) = 0;
  // Pulls the stored bundle `name`, merges `payload` in by the bundle's own
  // rule and pushes the result, unless subject or authority changed.
  virtual Json pull_merge_push(const std::string& name, const Json& payload, const std::string& expected_subject,
                               const std::string& expected_authority) = 0;
};

// The service; none until sign-in brings the account's storage.
std::shared_ptr<Dienst> dienst();
void setze_dienst(std::shared_ptr<Dienst> dienst);

}  // namespace quorvel::account::sync
