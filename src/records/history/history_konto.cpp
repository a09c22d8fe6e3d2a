#include "account/daten_besitz.h"
#include "account/gast_erbe.h"
#include "core/config_appdata.h"
#include "core/crypto_store.h"
#include "records/history/history_intern.h"

namespace quorvel::history {
namespace {

using Json = nlohmann::ordered_json;

bool da(const fs::path& pfad) {
  std::error_code ec;
  return fs::exists(pfad, ec) || ec;  // a file we cannot look at may be there
}

}  // namespace

void History::set_account(std::string_view key) {
  const std::string k = schluessel(key);
  // The whole rebinding holds the lock, so no operation sees two accounts mixed.
  const std::lock_guard lock(_lock);
  if (k == _account_key) return;
  _binden(k);
}

void History::_adopt_device_local(const std::string& key) {
  const auto [ziel, ziel_trash] = _paths_for(key);
  try {
    const std::string gast = gast_erbe::vorgaenger(key);
    if (!gast.empty()) {
      const auto [gast_history, gast_trash] = _paths_for(gast);
      if (gast_erbe::datei_uebernehmen(gast_history, gast, ziel, key, Json::array())) {
        (void)gast_erbe::datei_uebernehmen(gast_trash, gast, ziel_trash, key, Json::array());
        return;
      }
    }
  } catch (...) {
  }
  const fs::path lokal = HISTORY_PATH();
  const fs::path lokal_notfall = _notfall_path_for({});
  if (da(ziel) || (!da(lokal) && !da(lokal_notfall))) return;
  try {
    if (!daten_besitz::darf_erben("history", key, config::appdata_dir())) return;
  } catch (...) {
    return;
  }
  // A copy: the device-local files stay as they are.
  try {
    if (da(lokal)) {
      const auto [wert, status] = crypto_store::read_json_status(lokal, Json::array());
      if (status == crypto_store::KAPUTT || !crypto_store::write_json_atomic(ziel, wert, key)) {
        melde("uebernahme", lokal.filename().string());
        return;
      }
      if (da(TRASH_PATH())) {
        (void)crypto_store::write_json_atomic(ziel_trash, crypto_store::read_json(TRASH_PATH(), Json::array()), key);
      }
    }
    if (!da(lokal_notfall)) return;
    bool fehlgeschlagen = false;
    for (const auto& zeile : crypto_store::zeilen_lesen(lokal_notfall)) {
      if (!crypto_store::zeile_anhaengen(_notfall_path_for(key), zeile, key)) fehlgeschlagen = true;
    }
    if (fehlgeschlagen) melde("uebernahme", lokal_notfall.filename().string());
  } catch (...) {
    melde("uebernahme", lokal.filename().string());
  }
}

}  // namespace quorvel::history
