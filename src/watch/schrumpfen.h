#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The one way a flat diagnostic block is brought below its byte cap: texts
// cut to their bounds, then to tighter ones, then fields dropped in a fixed
// order, and at last in the block's own order.
namespace quorvel::schrumpfen {

using Json = nlohmann::ordered_json;

struct Plan {
  std::size_t max_bytes = 2048;
  // The fields whose texts get their first bound, in order, and that bound.
  std::vector<std::string> felder;
  std::function<std::size_t(const std::string& feld)> grenze;
  // Tighter bounds, applied in order.
  std::vector<std::pair<std::string, std::size_t>> enger;
  // Whether the size is looked at after each tighter bound, or after all.
  bool nach_jedem_engeren = false;
  std::vector<std::string> streichen;
  // Whether the remaining fields go in the block's order when the drop
  // order is used up.
  bool zuletzt_alle = false;
};

// The compact UTF-8 form's size: no blanks, non-ASCII as it is.
std::size_t groesse(const Json& d);
// Cuts a text field to `laenge` code points.
void kuerzen(Json& d, const std::string& feld, std::size_t laenge);
// `block`, shrunk by `plan` until its compact form is shorter than the cap.
Json schrumpfe(Json block, const Plan& plan);

}  // namespace quorvel::schrumpfen
