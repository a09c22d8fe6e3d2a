#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "phone/handy/protokoll_labels.h"

// The building blocks of the phone-notes feature: the one Base64url form of
// byte values, protection of secrets with the user's data protection (never a
// plain-text fallback), the atomic writer of the phone-notes folder, and the
// PC's X25519 key pair with the pairing protocol's derivations.
// Qt-free; may include core and platform.
namespace quorvel::handy::schluessel {

using Bytes = std::string;

// A key or secret cannot be created, read or protected.
class SchluesselFehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view PC_DATEI = "pc.bin";

// Strict Base64url without padding. b64u_zurueck raises std::invalid_argument
// with "kein Text", "unzulaessige Zeichen", "kein Base64url", "nicht kanonisch"
// or "Laenge <n> statt <laenge>", checked in that order.
std::string b64u(std::string_view b);
Bytes b64u_zurueck(std::string_view s, std::optional<std::size_t> laenge = std::nullopt);
inline constexpr std::size_t B64U_MAX_ZEICHEN = 1'000'000;

// Raise SchluesselFehler when data protection is missing or refuses.
Bytes schuetzen(std::string_view daten);
Bytes entschuetzen(std::string_view blob);

// How schreibe_atomar waits between refused renames; the real sleep unless a
// test passes a virtual clock's.
struct SchreibOptionen {
  int versuche = 6;
  std::function<void(double sekunden)> schlafen;
};
// Writes beside the target as "<pfad>.<pid>.<8 hex>.tmp", forces it to disk
// and renames it over the target, creating missing folders first. A rename
// refused for access is retried with pauses of 0.05 s x (attempt + 1).
// Raises std::system_error; the target is then unchanged.
void schreibe_atomar(const std::filesystem::path& pfad, std::string_view daten, const SchreibOptionen& optionen = {});

std::filesystem::path handy_ordner(const std::filesystem::path& basis);

// The PC's key pair and id. The text form never shows the private key.
struct PcSchluessel {
  Bytes priv;
  Bytes pub;
  std::string pc_id;
  bool operator==(const PcSchluessel&) const = default;
};
std::string text(const PcSchluessel& s);

// Loads `pc.bin` of the phone-notes folder, or creates it on the very first
// use. An existing file that cannot be used raises SchluesselFehler and is
// never replaced; two first starts never replace each other's key.
PcSchluessel lade_oder_erzeuge(const std::filesystem::path& basis);

struct Paar {
  Bytes priv;
  Bytes pub;
};
Paar neues_paar();
// std::invalid_argument for a key of another length.
Bytes oeffentlich_zu(std::string_view priv);
// K: X25519 then HKDF-SHA256 with the token as salt. std::invalid_argument
// "falsche Schluessellaenge", or for a phone key of small order.
Bytes leite_k(std::string_view pc_priv, std::string_view geraet_pub, std::string_view token);
// The pairing proof; std::invalid_argument when `geraet_id` is not ASCII.
Bytes beweis(std::string_view k, std::string_view geraet_id);
// The relay drop key; std::invalid_argument "K muss 32 Byte lang sein".
Bytes leite_einwurf(std::string_view k);

}  // namespace quorvel::handy::schluessel
