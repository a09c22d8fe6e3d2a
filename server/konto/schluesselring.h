#pragma once

// The service's Ed25519 signing key, made at the first start and kept in a
// 0600 file of the data folder, with the public halves of earlier keys, so
// a key rotation leaves what they signed verifiable.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::konto {

class Schluesselring {
 public:
  // Loads the ring of `datei`, or makes a first key and writes it.
  // Raises std::runtime_error when the file is unreadable or cannot be written.
  static Schluesselring laden(const std::filesystem::path& datei);

  // Makes a new signing key; the old public key stays in the ring.
  void rotieren();

  // Raw Ed25519 signature over exactly `daten`.
  std::string signieren(std::string_view daten) const;
  // True when any key of the ring made `signatur` over `daten`.
  bool pruefen(std::string_view signatur, std::string_view daten) const;

  // Base64 public keys, the signing key first: the form a build takes as
  // its key ring setting when joined by commas.
  std::vector<std::string> oeffentliche_b64() const;

 private:
  void speichern() const;

  std::filesystem::path datei_;
  std::string geheim_;                  // 64-byte libsodium secret key
  std::vector<std::string> oeffentlich_;  // raw 32-byte keys, current first
};

}  // namespace quorvel::konto
