#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

// The note envelope "QVN1" every delivery path carries: magic, header length,
// a clear JSON header naming the phone, then the AES-256-GCM sealed content
// under the phone's K, with everything before the nonce as associated data.
// Reading is two steps, so a receiver can find the phone and apply its limits
// before it spends a decryption. Qt-free; may include core.
namespace quorvel::handy::umschlag {

using Bytes = std::string;

inline constexpr std::string_view MAGIE = "QVN1";
inline constexpr std::size_t MAX_UMSCHLAG = 33554432;
inline constexpr std::string_view STEUER_MIME = "application/x-quorvel-briefkasten";
inline constexpr std::size_t MAX_STEUER = 4096;
// The audio types and the extension the note store keeps each under.
const std::map<std::string, std::string, std::less<>>& mime_endung();

class UmschlagFehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class UmschlagFormat : public UmschlagFehler {
 public:
  using UmschlagFehler::UmschlagFehler;
};
class UmschlagEchtheit : public UmschlagFehler {
 public:
  using UmschlagFehler::UmschlagFehler;
};
class UmschlagZuGross : public UmschlagFehler {
 public:
  using UmschlagFehler::UmschlagFehler;
};

struct Kopf {
  std::string geraet_id;
  std::string notiz_id;
  std::int64_t erstellt = 0;
  std::int64_t dauer_ms = 0;
  std::string mime;
  // Offset of the nonce, which is also the length of the associated data.
  std::size_t ende = 0;

  // "m4a" or "ogg", empty for a control note.
  std::string endung() const;
  bool ist_steuer() const { return mime == STEUER_MIME; }
  bool operator==(const Kopf&) const = default;
};

// Checks size, form and header fields without decrypting; raises
// UmschlagZuGross or UmschlagFormat.
Kopf lies_kopf(std::string_view umschlag);
// The header and the plaintext; std::invalid_argument for a K that is not
// 32 bytes (after the form check), UmschlagEchtheit for a tag mismatch.
std::pair<Kopf, Bytes> oeffne(std::string_view umschlag, std::string_view k);
// Builds an envelope as a phone does; a fresh nonce unless one is given.
Bytes baue(std::string_view k, std::string_view geraet_id, std::string_view notiz_id, std::int64_t erstellt,
           std::int64_t dauer_ms, std::string_view mime, std::string_view audio,
           std::optional<std::string_view> nonce = std::nullopt);

// Whole-text match of a canonical lower-case version-4 UUID; ids that come
// from outside go into a path or address only after passing it.
bool ist_uuid4(std::string_view text);

}  // namespace quorvel::handy::umschlag
