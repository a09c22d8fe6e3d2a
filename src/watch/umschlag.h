#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/hpke.h"

// The feedback envelope: one message sealed for the operator's public key,
// bound to one account and one message, padded to a few sizes, with a plain
// header naming the key. The program seals only.
namespace quorvel::umschlag {

using Bytes = std::string;
using Json = nlohmann::ordered_json;

inline constexpr int VERSION = 1;
// The purpose label at the start of every binding; shared with the
// operator's opening tool, so it never changes.
inline constexpr std::string_view ZWECK = "quorvel-feedback-v1";
static_assert(ZWECK.size() == 19);
inline constexpr std::size_t STUFE_KLEIN = 4096;
inline constexpr std::size_t STUFE_GROSS = 65536;
inline constexpr std::size_t GRENZE_GROSS = 3 * STUFE_KLEIN;
inline constexpr std::size_t MAX_KLARTEXT = 2000000;
inline constexpr std::size_t MAX_KOPF = 512;

class UmschlagFehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The sealed envelope of `inhalt` (an object) for `oeffentlich` (32 raw
// bytes). Raises UmschlagFehler for a message over MAX_KLARTEXT or an
// unusable identifier, hpke::HpkeFehler for an unusable key.
Bytes versiegle(const Json& inhalt, const Bytes& oeffentlich, const std::string& konto, const std::string& meldung);
// The first 4 bytes of SHA-256 over the key, as 8 lower-case hex digits.
std::string schluessel_id(const Bytes& oeffentlich);
// The plain header, unchecked and undecrypted. Raises UmschlagFehler.
Json lies_kopf(const Bytes& umschlag);
// Whether the header names this key (a preselection, no proof).
bool passt_zu(const Bytes& umschlag, const Bytes& oeffentlich);
hpke::Schluesselpaar erzeuge_schluesselpaar();
Bytes oeffentlich_zu(const Bytes& privat);

// Whether an account or message identifier keeps the rule (1 to 64 of
// A-Z, a-z, 0-9, "_", "-", nothing after).
bool _kennung_ok(const std::string& k);
// The binding of account and message; raises UmschlagFehler.
Bytes _info(const std::string& konto, const std::string& meldung);
// The padding step for a length-prefixed size.
std::size_t _stufe(std::size_t laenge);
// The 4-byte length, the bytes, zeros up to the step.
Bytes _fuelle(const Bytes& roh);
// The compact UTF-8 form sealed.
Bytes _klartext(const Json& inhalt);

}  // namespace quorvel::umschlag
