#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The gate through which technical values leave the machine in a crash
// report, a speed report or a diagnostic package: a value passes only under
// a listed field name and in one of a few fixed forms or choices. Free text
// is never masked, it is dropped.
namespace quorvel::diagnose_datenschutz {

using Json = nlohmann::ordered_json;

// The fields the package's records may carry, with their allowed texts.
const std::map<std::string, std::set<std::string>>& ENUMS();
const std::set<std::string>& NUMERIC();
const std::set<std::string>& BOOLEAN();

// The entries of a flat report map that pass, in their order; a dropped
// `signatur` beside a kept `code` becomes "<code>|-|-". `data` must be an
// object; anything else gives an empty object.
Json berichtwerte(const Json& data);

// The entries of `data` named in `permitted` whose values fit their
// field, in the order of `permitted`; empty for anything but an object.
Json felder(const Json& data, const std::vector<std::string>& permitted);

// A small summary of a log's text: counters and fixed error features only,
// no line of the text, as UTF-8 JSON.
std::string protokoll(std::string_view text);

// Whether `name` is a known exception class.
bool _ausnahmeklasse(std::string_view name);

}  // namespace quorvel::diagnose_datenschutz
