#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string>

#include "core/einstellungen.h"

// The output way: how a finished dictation reaches the target program. The
// key `ausgabeweg` names it; older versions used the pair `inject_method` and
// `stream_inject`, which is still written and read, so all three keys must
// always name one and the same way. All functions are pure and never raise.
namespace quorvel::config {

inline constexpr std::array<const char*, 3> AUSGABEWEGE = {"einfuegen", "tippen", "fliessend"};
inline constexpr const char* VORGABE_AUSGABEWEG = "einfuegen";
inline constexpr std::array<const char*, 3> WEG_SCHLUESSEL = {"ausgabeweg", "inject_method",
                                                              "stream_inject"};

// The way `wert` names after trimming and lower-casing, or none.
std::optional<std::string> normalisiere_ausgabeweg(const nlohmann::ordered_json& wert);

// The three keys for `weg`; an invalid way gives the default way.
nlohmann::ordered_json weg_spiegel(const nlohmann::ordered_json& weg);

// How a pair being written now is read (the live rule).
std::string weg_aus_paar(const nlohmann::ordered_json& inject_method,
                         const nlohmann::ordered_json& stream_inject);

// How a pair stored without `ausgabeweg` is translated once. The stored
// `stream_inject` does not count: its old factory value "on" cannot be told
// apart from a choice.
std::string weg_aus_altstand(const nlohmann::ordered_json& inject_method);

// Whether the raw pair is one the older settings page could produce.
bool paar_ist_waehlbar(const nlohmann::ordered_json& inject_method,
                       const nlohmann::ordered_json& stream_inject);

// The way of a settings source; a JSON value that is no object has no keys to
// ask and gives the default way.
std::string ausgabeweg_von(const Quelle& quelle);
std::string ausgabeweg_von(const nlohmann::ordered_json& quelle);

// A copy of `patch` in which any of the three keys brings all three along,
// consistently; `aktuell` (the current settings, used only when it is an
// object) supplies the half of a pair the patch lacks.
nlohmann::ordered_json weg_patch(const nlohmann::ordered_json& patch,
                                 const nlohmann::ordered_json& aktuell);

}  // namespace quorvel::config
