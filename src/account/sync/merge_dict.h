#pragma once

#include <nlohmann/json.hpp>

#include <stdexcept>

// How two copies of the user's dictionary become one before the device
// uploads: no term learned on any device is lost.
namespace quorvel::account::sync {

// A copy that cannot be united: an item of a list that is itself a list or
// an object, or replacements that are no map.
class MergeFehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// {"replacements", "terms", "blockwords"} of the device's record `lokal`
// and the server's `server` (null: none). Replacements unite with the
// device's entry winning; the lists hold the server's items in its order,
// then the device's the server lacks, each item once, compared exactly.
// Nothing else of either side is kept. Raises MergeFehler.
nlohmann::ordered_json merge_dict_bundle(const nlohmann::ordered_json& lokal, const nlohmann::ordered_json& server);

}  // namespace quorvel::account::sync
