#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

// The build channel as the field "kanal" of the account server's sign-in and
// token-refresh bodies, so the server can tell crashes of public builds from
// those of test builds. The channel names a feed, not a person.
namespace quorvel::kanal_geraet {

// Kept here, so that the field can be formed even when the channel is odd.
inline constexpr std::string_view KANAELE[] = {"stabil", "beta", "vorab"};

// One of KANAELE, or empty for no text (nullopt) or a blank one. Any other
// name is a test build and must never count as public: "vorab".
std::string normalisiere(std::optional<std::string_view> roh);

// This build's channel, normalised; empty when it cannot be determined.
std::string kanal_wert() noexcept;

// {"kanal": channel}, or empty, so that the field is left out instead of
// standing as an empty text. The account client merges it as the last map
// after the one holding app_version, at the top level of the body, never into
// the "tempo" or "absturz" blocks (the server drops a block with a key it
// does not know).
std::map<std::string, std::string> kanal_zusatz() noexcept;

}  // namespace quorvel::kanal_geraet
