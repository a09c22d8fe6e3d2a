#pragma once

// Passwords: Argon2id through libsodium; the parameters travel inside the
// stored string, so a later change of them still reads old hashes.

#include <string>
#include <string_view>

namespace quorvel::konto::passwort {

// Longest password taken, in bytes: beyond it hashing is only a way to
// make the service work.
inline constexpr size_t MAX_BYTES = 1024;
inline constexpr size_t MIN_ZEICHEN = 8;

std::string hashen(std::string_view passwort);
bool pruefen(std::string_view gespeichert, std::string_view passwort);

// Burns the time of one check, so an unknown address answers as slowly as
// a wrong password.
void blindpruefung(std::string_view passwort);

}  // namespace quorvel::konto::passwort
