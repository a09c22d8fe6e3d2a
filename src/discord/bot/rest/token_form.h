#pragma once

#include <optional>
#include <string>
#include <string_view>

// The offline side of a pasted Discord bot key: cleaning what the user
// pasted, telling a bot key from the other values of the developer portal,
// and the sentence the user sees for each verdict. Includes only the
// standard library.
namespace quorvel::discord_bot::token_form {

// Trims white space, then quotes ("'`), then white space, then a leading
// "bot " in any letter case; none gives the empty text.
std::string bereinigen(const std::optional<std::string_view>& wert);

// One of "leer", "public_key", "client_secret", "format", "ok" for the
// cleaned value.
std::string format_pruefen(const std::optional<std::string_view>& wert);

// The sentence for a verdict code or one of "ungueltig" and "netz"; the
// empty text for any other code.
std::string_view text(std::string_view code);

}  // namespace quorvel::discord_bot::token_form
