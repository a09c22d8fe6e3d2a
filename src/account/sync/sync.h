#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "account/anfragen.h"
#include "account/sync_consent.h"

// The account's three synced data sets on the account server: each is
// fetched, merged into the device's copy and the union uploaded, so two
// devices that both added data offline never flatten each other. Every
// request is bound to the account and to the signed sync consent the
// caller built its data under; a consent withdrawn or an account changed
// on the way stops the exchange and the caller applies nothing. Runs on the
// calling thread and blocks it for the network.
namespace quorvel::account::sync {

using Json = nlohmann::ordered_json;
using sync_consent::SyncAuthority;

inline constexpr std::array<const char*, 3> NAMEN = {"history", "stats", "dict"};

struct PullErgebnis {
  // Only a 200: a refusal is never taken for an empty server.
  bool ok = false;
  // False only for a 401.
  bool auth = true;
  // The stored blob text; none when nothing is stored.
  std::optional<std::string> blob;
  // A blob is there but is no text: the server's copy cannot be read.
  bool unlesbar = false;
  long long updated_at = 0;
};

struct PushErgebnis {
  bool ok = false;
  bool stale = false;
  long long updated_at = 0;
  // A 202: the server holds the write back.
  bool pending = false;
  std::string operation_id;
};

struct Austausch {
  // The server copy was fetched and the binding held from start to end.
  bool ok = false;
  bool auth = true;
  // The merge for the caller to apply; none whenever `ok` is false.
  std::optional<Json> merged;
  // The result really holds the server's data.
  bool server_gelesen = false;
};

// (device copy, server copy or null) → the merged object; may raise for a
// server copy it cannot use.
using MergeFn = std::function<Json(const Json& lokal, const Json& server)>;

// Only inside `pull_merge_push`: outside one nothing is sent.
PullErgebnis pull(const std::string& name);
// `base_at` is the time stamp of the server copy the blob was merged onto
// (0: none stored): the service refuses a write that names none.
PushErgebnis push(const std::string& name, const std::string& blob, long long updated_at, long long base_at);

Austausch pull_merge_push(const std::string& name, const Json& lokal_snapshot, const MergeFn& merge_fn,
                          const std::optional<std::string>& expected_subject = std::nullopt,
                          const std::optional<SyncAuthority>& expected_authority = std::nullopt);
// The exchange without the binding.
Austausch _pull_merge_push(const std::string& name, const Json& lokal_snapshot, const MergeFn& merge_fn);

// One request for the bound exchange, sent only while its authority holds
// for the stored and the renewed state, and dropped when the authority
// lapsed while it was under way. No status: nothing was sent (or the
// answer was dropped). Errors of the account layer pass to the caller.
ResultPair _authorized_request(const std::string& method, const std::string& path, const Json& body = nullptr);

// The blob text of a merged object: compact, keys sorted, characters
// outside ASCII as they are, so equal data give equal text.
std::string blob_text(const Json& merged);

// The Unix time the uploads are stamped with (test seam; unset: the wall
// clock).
void setze_uhr(std::function<long long()> jetzt);

}  // namespace quorvel::account::sync
