#pragma once

#include <nlohmann/json.hpp>

#include <utility>

#include "account/sync/merge_dict.h"

// How two copies of the dictation history with its trash become one: a
// union by time stamp in which no entry is lost, a deletion on any device
// stays a deletion, and the more corrected version of an entry wins.
namespace quorvel::account::sync {

// The entries of `lokal` and `server` (null: none) united by `ts`, oldest
// first. Of two versions the one further through correction wins, on a tie
// the one met first; `record_stats` false, the union of `activity_ts` and
// the later `deleted_ts` always carry over. Raises MergeFehler for a `ts` or
// `deleted_ts` that is no number.
nlohmann::ordered_json merge_history(const nlohmann::ordered_json& lokal, const nlohmann::ordered_json& server);

// The history caps: most live entries, most trash entries.
using Grenzen = std::pair<long long, long long>;

// {"items", "trash"} of the device's record and the server's (null: none):
// live and trash entries merged in one pass, so `deleted_ts` alone places
// an entry; the newest live entries and the latest deleted ones up to the
// caps. Raises MergeFehler.
nlohmann::ordered_json merge_history_bundle(const nlohmann::ordered_json& lokal, const nlohmann::ordered_json& server,
                                            Grenzen grenzen);

}  // namespace quorvel::account::sync
