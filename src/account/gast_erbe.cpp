#include "account/gast_erbe.h"

#include <nlohmann/json.hpp>

#include <map>
#include <utility>
#include <mutex>

#include "core/crypto_store.h"
#include "core/text/chars.h"
#include "core/text/utf.h"

namespace quorvel::gast_erbe {
namespace {

std::mutex& sperre() {
  static std::mutex m;
  return m;
}

// Account key to the guest key it came from; the account client and the
// dictionary store call from different threads.
std::map<std::string, std::string>& erben() {
  static std::map<std::string, std::string> m;
  return m;
}

std::string normal(std::string_view key) {
  return text::to_utf8(text::lower(text::strip(text::from_utf8(key))));
}

}  // namespace

void merke(std::string_view gast_key, std::string_view neu_key) {
  std::string gast = normal(gast_key), neu = normal(neu_key);
  // An empty key would hand a guest's data to whichever account binds
  // without a key; the same key inherits nothing from itself.
  if (gast.empty() || neu.empty() || gast == neu) return;
  const std::lock_guard lock(sperre());
  erben()[std::move(neu)] = std::move(gast);
}

std::string vorgaenger(std::string_view neu_key) {
  const std::lock_guard lock(sperre());
  const auto it = erben().find(normal(neu_key));
  return it == erben().end() ? std::string() : it->second;
}

bool datei_uebernehmen(const std::filesystem::path& quelle, std::string_view quell_key,
                       const std::filesystem::path& ziel, std::string_view ziel_key,
                       const nlohmann::ordered_json& leer) {
  try {
    std::error_code ec;
    if (std::filesystem::exists(ziel, ec) || ec) return false;
    if (!std::filesystem::exists(quelle, ec) || ec) return false;
    const auto [wert, status] = crypto_store::read_json_status(quelle, leer, quell_key);
    if (status != crypto_store::OK || wert.is_null() || wert == leer) return false;
    // An account file that appeared since the check above is the account's
    // own data: it stays, and nothing is copied.
    return crypto_store::write_json_new(ziel, wert, ziel_key);
  } catch (...) {
    return false;
  }
}

void vergessen() {
  const std::lock_guard lock(sperre());
  erben().clear();
}

}  // namespace quorvel::gast_erbe
