#pragma once

// The service's own terms of use and privacy notice (German and English),
// their version pair and their SHA-256 digests, all fixed at build time.

#include <optional>
#include <string_view>

namespace quorvel::konto::recht {

extern const std::string_view TERMS_VERSION;
extern const std::string_view PRIVACY_VERSION;
// "TERMS:PRIVACY" per language, upper-case hex, comma-separated.
extern const std::string_view DOCUMENT_HASH_PAIRS;

struct Text {
  std::string_view html;
  std::string_view sha256;  // upper-case hex
};

// "de" or "en"; anything else counts as "en".
Text terms(std::string_view sprache);
Text privacy(std::string_view sprache);

// The page paths: "/de/legal/agb-<version>.html" and the English ones
// without the language segment.
std::string_view terms_pfad(std::string_view sprache);
std::string_view privacy_pfad(std::string_view sprache);

// The text served at `pfad`, if it is one of the four pages.
std::optional<std::string_view> seite(std::string_view pfad);

}  // namespace quorvel::konto::recht
