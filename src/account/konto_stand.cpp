#include "account/konto_stand.h"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

#include "account/frische.h"
#include "core/text/utf8_text.h"

namespace quorvel::account {

namespace {

std::string textfeld(const Stand& stand, const char* name) noexcept {
  if (!stand.is_object()) return {};
  auto it = stand.find(name);
  return it != stand.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string account_key(std::string_view email) {
  const std::string norm = text::lower_utf8(text::strip_utf8(email));
  if (norm.empty()) return {};
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int laenge = 0;
  if (EVP_Digest(norm.data(), norm.size(), digest.data(), &laenge, EVP_sha1(), nullptr) != 1) {
    throw std::runtime_error("sha1");
  }
  static constexpr char HEX[] = "0123456789abcdef";
  std::string key;
  for (unsigned int i = 0; i < 8; ++i) {
    key += HEX[digest[i] >> 4];
    key += HEX[digest[i] & 0xF];
  }
  return key;
}

Stand als_stand(const AccountState& st) {
  Stand stand = als_json(st);
  stand["_signed_payload"] = st._signed_payload();
  return stand;
}

Stand stand_laden() {
  const auto st = load_state_strict();
  if (!st) throw KontoUnlesbar();
  return als_stand(*st);
}

bool is_logged_in(const Stand& stand) noexcept {
  try {
    return aus_json(stand).is_logged_in();
  } catch (...) {
    return false;
  }
}

bool ist_gast(const Stand& stand) noexcept {
  try {
    return aus_json(stand).ist_gast();
  } catch (...) {
    return false;
  }
}

std::string email(const Stand& stand) noexcept { return textfeld(stand, "email"); }

std::string access_token(const Stand& stand) noexcept { return textfeld(stand, "access_token"); }

std::pair<std::string, std::string> session_identity(const Stand& stand) noexcept {
  if (!stand.is_object() || !stand.contains("_signed_payload")) return {};
  const Stand& nutzlast = stand["_signed_payload"];
  return {textfeld(nutzlast, "sub"), textfeld(nutzlast, "sid")};
}

Stand ensure_fresh(const Stand& stand, const std::function<bool()>& guard) {
  std::optional<AccountState> st;
  try {
    if (stand.is_object()) st = aus_json(stand);
  } catch (...) {
  }
  const auto neu = ensure_fresh(st, 120.0, guard);
  // Unchanged, the caller's own form comes back as it was.
  if (!neu || neu == st) return stand;
  return als_stand(*neu);
}

}  // namespace quorvel::account
