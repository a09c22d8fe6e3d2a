#include "account/geraete_name.h"

#include <openssl/sha.h>

#include <cstdint>
#include <string_view>

#include "account/geraete_fingerabdruck.h"
#include "core/text/utf8_text.h"
#include "platform/machine_facts.h"

namespace quorvel::account::geraete_schutz {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view KUERZEL_ETIKETT = "quorvel-profil\0"sv;
constexpr std::size_t MIT_KUERZEL = 47;
constexpr std::size_t ALLEIN = 64;

}  // namespace

std::string _kuerzel_fuer(const std::string& profil) {
  if (profil.empty()) return "";
  const std::string eingabe = std::string(KUERZEL_ETIKETT) + profil;
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(eingabe.data()), eingabe.size(), digest);
  std::uint32_t zahl = (std::uint32_t{digest[0]} << 24) | (std::uint32_t{digest[1]} << 16) |
                       (std::uint32_t{digest[2]} << 8) | std::uint32_t{digest[3]};
  std::string kuerzel;
  for (int i = 0; i < 4; ++i) {
    kuerzel += KUERZEL_ZEICHEN[zahl & 0x1F];
    zahl >>= 5;
  }
  return kuerzel;
}

std::string _profil_kuerzel() { return _kuerzel_fuer(_benutzerprofil()); }

std::string _anzeigename_aus(const std::string& rechner_roh, const std::string& kuerzel) {
  const std::string_view rechner = text::strip_utf8(rechner_roh);
  if (rechner.empty()) return kuerzel.empty() ? "" : "Profil " + kuerzel;
  if (kuerzel.empty()) return std::string(text::utf8_prefix(rechner, ALLEIN));
  return std::string(text::utf8_prefix(rechner, MIT_KUERZEL)) + " (Profil " + kuerzel + ")";
}

std::string geraete_anzeigename() noexcept {
  try {
    return _anzeigename_aus(platform::host_name(), _profil_kuerzel());
  } catch (...) {
    return "";
  }
}

}  // namespace quorvel::account::geraete_schutz
