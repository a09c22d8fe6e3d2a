#pragma once

// The release signing key: an Ed25519 key made once and kept in a 0600 file
// of the service's data folder. Its public half is the setting a desktop
// build verifies the signed release files with. May include only the
// standard library.

#include <filesystem>
#include <string>
#include <string_view>

namespace quorvel::downloads {

class Freigabeschluessel {
 public:
  // Loads the key of `datei`, or makes one and writes it (0600).
  // Raises std::runtime_error when the file is unreadable, damaged or
  // cannot be written.
  static Freigabeschluessel laden(const std::filesystem::path& datei);

  // Raw Ed25519 signature over exactly `daten`.
  std::string signieren(std::string_view daten) const;
  // The public key, Base64: the build setting.
  std::string oeffentlich_b64() const;

 private:
  std::string geheim_;  // raw 32-byte seed
};

std::string base64(std::string_view roh);

}  // namespace quorvel::downloads
