#include "dictation/textrules/dictionary_intern.h"

#include <nlohmann/json.hpp>

#include "account/gast_erbe.h"
#include "core/crypto_store.h"
#include "core/file_ops.h"
#include "dictation/textrules/dictionary_store.h"

namespace quorvel::dictionary {
namespace {

namespace fs = std::filesystem;

bool vom_gast(const std::string& key, const fs::path& ziel) {
  try {
    const std::string gast = gast_erbe::vorgaenger(key);
    return !gast.empty() && gast_erbe::datei_uebernehmen(_path_for(gast), gast, ziel, key);
  } catch (...) {
    return false;
  }
}

// The first binding since accounts have their own files decides who owns the
// shared file; with any per-account file already there, nobody does.
std::string besitzer(const std::string& key) {
  if (auto owner = _legacy_owner()) return *owner;
  const std::string owner = _account_file_exists() ? "unknown" : key;
  Record marker = Record::object();
  marker["owner"] = owner;
  (void)crypto_store::write_json_atomic(_legacy_owner_path(), marker, "");
  return owner;
}

bool ist_geschuetzt(const fs::path& pfad) {
  std::string inhalt;
  if (file_ops::read(pfad, inhalt)) return true;  // unreadable now: leave it alone
  return inhalt.starts_with("QVV1");
}

}  // namespace

void uebernehmen(const std::string& key) {
  const fs::path ziel = _path_for(key);
  if (vom_gast(key, ziel)) return;
  if (!fs::exists(DICT_PATH())) return;
  const auto [alt, status] = crypto_store::read_json_status(DICT_PATH(), nullptr, "");
  if (status != crypto_store::OK || !alt.is_object()) return;
  if (besitzer(key) == key && !fs::exists(ziel)) (void)crypto_store::write_json_atomic(ziel, alt, key);
  if (!ist_geschuetzt(DICT_PATH())) (void)crypto_store::write_json_atomic(DICT_PATH(), alt, "");
}

}  // namespace quorvel::dictionary
