#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <string_view>

// Catalogue keys for the account server's error codes: a code the catalogue
// has a sentence for names its own key, any other a calm generic one, and
// such a code is reported once per run for support.
namespace quorvel::account::konto_fehler {

inline constexpr const char* KEY_UNBEKANNT = "konto.err.unbekannt";
inline constexpr const char* KENNUNG_UNBEKANNT = "K-900";

// Whether the catalogue holds a key; the caller's catalogue, none: no
// catalogue is there.
using Hat = std::function<bool(const std::string&)>;

// "konto.err." and the code (trimmed, 3 to 64 of a-z, 0-9 and "_") when
// `hat` finds it; else `rueckfall` when `hat` finds that; else
// KEY_UNBEKANNT. Any value as `code`; never raises.
std::string schluessel_fuer(const nlohmann::ordered_json& code, const Hat& hat = {},
                            std::string_view rueckfall = KEY_UNBEKANNT) noexcept;

}  // namespace quorvel::account::konto_fehler
