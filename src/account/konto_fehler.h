#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

// Catalogue keys for the account server's error codes: a code the catalogue
// has a sentence for names its own key, any other a calm generic one, and
// such a code is reported once per run for support.
namespace quorvel::account::konto_fehler {

inline constexpr const char* KEY_UNBEKANNT = "konto.err.unbekannt";
inline constexpr const char* KENNUNG_UNBEKANNT = "K-900";

// "konto.err." and the code (trimmed, 3 to 64 of a-z, 0-9 and "_") when the
// interface catalogue holds it; else `rueckfall` when it holds that; else
// KEY_UNBEKANNT. Any value as `code`; never raises.
std::string schluessel_fuer(const nlohmann::ordered_json& code, std::string_view rueckfall = KEY_UNBEKANNT) noexcept;

struct TextOptionen {
  bool mit_kennung = true;
  std::string_view rueckfall = KEY_UNBEKANNT;
};
// The finished sentence for the user: a known code's own sentence as it
// stands; any other the sentence of `rueckfall`, else the generic one, else
// a built-in last resort, with "[K-900]" beside it unless `mit_kennung` is
// false. Never empty, never a key; never raises.
std::string text_fuer(const nlohmann::ordered_json& code, TextOptionen optionen = {}) noexcept;

// What the program must do for a code: "rechtsstand" (ask for the current
// legal terms) or the empty text.
std::string handlung_fuer(const nlohmann::ordered_json& code) noexcept;

}  // namespace quorvel::account::konto_fehler
