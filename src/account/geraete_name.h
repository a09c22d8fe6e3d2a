#pragma once

#include <string>

// The readable name of this device in the account's device list: the
// computer name, and a short tag of the user profile so two profiles of one
// PC can be told apart. Display only: the fingerprint recognises a device.
// The tag comes from the profile path, never from the user name, since the
// name is stored and shown on the server in plain text.
namespace quorvel::account::geraete_schutz {

// Symbols of Crockford's Base32: digits and capitals without I, L, O and U.
inline constexpr const char* KUERZEL_ZEICHEN = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// "DESKTOP-ABC123 (Profil 7K2Q)"; empty only when neither a computer name
// nor a profile path is known. Never raises.
std::string geraete_anzeigename() noexcept;
// Four symbols carrying 20 bits of a hash of the profile path; empty when
// no profile path is known.
std::string _profil_kuerzel();
// The tag of one profile path as _benutzerprofil gives it.
std::string _kuerzel_fuer(const std::string& profil);
// The name from a computer name and a tag.
std::string _anzeigename_aus(const std::string& rechner, const std::string& kuerzel);

}  // namespace quorvel::account::geraete_schutz
