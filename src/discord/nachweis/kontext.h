#pragma once

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <vector>

// The situation a listening-test proof is valid for: the dictation keys and
// the microphone, by name and host API rather than by its place in the
// device list, hashed into an opaque id. Never an account id. Qt-free.
namespace quorvel::discord_einrichtung {

using Json = nlohmann::ordered_json;

// Stands in where no context can be computed; equals no computed id, so a
// listening-test proof under it never counts.
inline constexpr const char* UNRESOLVED_DEFAULT = "unresolved-default";

// The default microphone was needed and cannot be told; what() is the key
// "discord.setup.error.mic".
class MikrofonFehler : public std::runtime_error {
 public:
  MikrofonFehler() : std::runtime_error("discord.setup.error.mic") {}
};

// key "F24", ptt and toggle trimmed and lower case ("" for none).
Json _keys(const Json& einstellungen);
// SHA-256 hex of the canonical JSON text: sorted keys, no blanks, non-ASCII
// raw, control characters as \b \f \n \r \t or \u00xx.
std::string _hash(const Json& kontext);
std::string kanonischer_text(const Json& kontext);

// The default input's readable name and host API, from the device query
// alone (no stream opened). MikrofonFehler when there is none, it has no
// input channels or a name is empty.
Json _default_identity();

// MikrofonFehler only where the default microphone is needed.
std::string setup_context(const Json& einstellungen);
// The formula of earlier versions, kept to read the proofs they wrote.
std::string legacy_setup_context(const Json& einstellungen);
// The current id, then the earlier one; a formula that needs an unknowable
// default microphone is left out.
std::vector<std::string> accepted_contexts(const Json& einstellungen);
// setup_context, or UNRESOLVED_DEFAULT when the default cannot be told.
std::string context_or_placeholder(const Json& einstellungen);

// Whether ptt_key or toggle_key uses F24 itself.
bool has_f24_conflict(const Json& einstellungen);

}  // namespace quorvel::discord_einrichtung
