#pragma once

// The feedback mailbox's X25519 key: made at the first start and kept in a
// 0600 file of the data folder with its epoch; a rotation keeps the previous
// key for envelopes still on their way. Opens the program's feedback
// envelopes. May include only the standard library.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::konto {

// The purpose label bound into every envelope; the program seals with the
// same one.
inline constexpr std::string_view POSTFACH_ZWECK = "quorvel-feedback-v1";
// The largest envelope the program writes (2000000 bytes of content).
inline constexpr std::size_t UMSCHLAG_MAX = 2031688;

class Postfach {
 public:
  // Loads the key of `datei`, or makes a first one and writes it. Raises
  // std::runtime_error when the file is unreadable or cannot be written.
  static Postfach laden(const std::filesystem::path& datei);

  // A new key under the next epoch; the one before stays for opening.
  void rotieren();

  int64_t epoch() const { return epoch_; }
  // The current public key, 32 raw bytes.
  std::string oeffentlich() const;

  // The content (compact JSON text) of an envelope bound to `konto` and
  // `meldung`; none when it is broken, for an unknown key or bound to
  // anything else.
  std::optional<std::string> oeffnen(std::string_view umschlag, const std::string& konto,
                                     const std::string& meldung) const;

 private:
  void speichern() const;

  std::filesystem::path datei_;
  int64_t epoch_ = 1;
  std::string privat_;   // raw 32 bytes
  std::string vorher_;   // raw 32 bytes, or empty
};

}  // namespace quorvel::konto
