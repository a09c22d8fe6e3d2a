#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <string>

// The signed remote notice as far as the controller's version check needs
// it beyond the start's slots: which version a mandatory update may name.
namespace quorvel::killswitch {

// (major, minor, patch): the digits of the first three dot parts, 0 where a
// part has none, filled up with 0.
std::array<long long, 3> _ver_tuple(const std::string& text);

// The version a mandatory update may name: `verfuegbar` (what the updater
// found), else the `latest` of `info`, each only when it is three plain
// numbers newer than `installiert`; else the empty text. A forced update
// to an older or equal version would fail and leave the user blocked.
std::string pflicht_ziel(const nlohmann::ordered_json& info, const std::string& installiert,
                         const std::string& verfuegbar = "");

}  // namespace quorvel::killswitch
