#pragma once

#include <string>
#include <string_view>
#include <utility>

// The account mark that stands in the error reporter's files in place of the
// account id, and the consent frame reports are sent under.
namespace quorvel::fehlermelder {

// The first 16 hex digits of SHA-256 over a fixed prefix and the id; the
// empty text for an empty id.
std::string _marke(std::string_view subject);
// The mark of the signed-in account, read anew with `neu_lesen`, else the
// one read last (read once when none was). Empty when nobody is signed in
// or the state cannot be read. Never raises.
std::string _konto_marke(bool neu_lesen = false) noexcept;
// The next `_konto_marke` reads the account state again.
void _marke_vergessen() noexcept;
// The mark of the signed-in account and the time its active diagnostic
// consent was given; ("", infinity) without an active consent. Never raises.
std::pair<std::string, double> _freigabe_rahmen() noexcept;

}  // namespace quorvel::fehlermelder
