#pragma once

#include <string_view>

// One line of the account, legal and consent components in quorvel.log:
// "[----] " and the text (the component's name leads it), redacted, through
// the log's one append writer. Never raises.
namespace quorvel::account::konto_protokoll {

void zeile(std::string_view text, std::string_view zeilenende = "\n") noexcept;

}  // namespace quorvel::account::konto_protokoll
