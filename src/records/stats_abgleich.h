#pragma once

#include <nlohmann/json.hpp>

// How the account's copy of the usage figures and this device's copy become
// one before the device uploads: per device the larger of two versions (a
// device only ever counts upward), per day the sum over the devices (their
// dictations are different ones), never a day below a value any version
// stored, and old days compacted so the account's copy stays small. Plain
// functions of their inputs: the sync exchange calls the bundle function
// on its worker thread.
namespace quorvel::stats::abgleich {

using Json = nlohmann::ordered_json;

// The day's device parts as a new map: a copy of each part of the
// breakdown "g" that is a map; without a breakdown one part "?" with the
// day's own values, which may hold several devices already.
Json _geraete_anteile(const Json& tag);
// The united day map of `lokal` and `server` (null: none). Throws
// std::invalid_argument for a device part whose figures read as no number.
Json merge_stats(const Json& lokal, const Json& server);
// {"days": the united and compacted day map} of the device's record and the
// server's (null: none); `jetzt` (seconds since the epoch) places the
// compaction's boundary, none: the present moment.
Json merge_stats_bundle(const Json& lokal, const Json& server, std::optional<double> jetzt = std::nullopt);

}  // namespace quorvel::stats::abgleich
