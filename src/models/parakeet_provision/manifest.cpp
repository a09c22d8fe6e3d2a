#include <mutex>

#include "core/config_appdata.h"
#include "core/log_schwaerzen.h"
#include "core/logdatei.h"
#include "models/parakeet_provision/parakeet_provision.h"

// The diagnostic line writer and the remembered manifest: the settings card
// computes from the copy the last run planned with and never asks the server.
namespace quorvel::parakeet_provision {

namespace {

std::mutex manifest_mutex;

Manifest& MANIFEST_ZULETZT() {
  static Manifest zuletzt = Manifest::object();
  return zuletzt;
}

bool eintrag_brauchbar(const Json& eintrag) {
  if (!eintrag.is_object()) return false;
  if (auto it = eintrag.find("sha256"); it != eintrag.end() && !engine_provision::ist_sha256(*it)) return false;
  if (auto it = eintrag.find("size"); it != eintrag.end()) {
    if (!it->is_number_integer() || (!it->is_number_unsigned() && it->get<std::int64_t>() < 0)) {
      return false;
    }
  }
  return true;
}

}  // namespace

void _melde(const std::string& text) noexcept {
  try {
    (void)logdatei::anhaengen(config::appdata_dir() / "quorvel.log",
                              log_schwaerzen::schwaerzen("[----] parakeet: " + text));
  } catch (...) {
  }
}

std::string _asset_url(std::string_view asset) {
  return downloader::netzeinstellungen().releases_url + "/parakeet/" + std::string(asset);
}

Manifest fetch_manifest(int versuche, double timeout) {
  Manifest gelesen = Manifest::object();
  try {
    auto roh = engine_provision::manifest_lesen(_asset_url("manifest.json"), versuche, timeout, {},
                                                [](const std::exception& e) { return downloader::lohnt_wiederholung(e); });
    for (const auto& [asset, eintrag] : roh.items()) {
      if (eintrag_brauchbar(eintrag)) gelesen[asset] = eintrag;
    }
  } catch (const std::exception& e) {
    _melde("manifest.json nicht lesbar (" + downloader::grund_von(e) + "): " + e.what() +
           " - es wird ohne Pruefsummen aus dem Manifest geladen");
  }
  return _merken(gelesen);
}

Manifest _merken(const Manifest& manifest) {
  std::lock_guard lock(manifest_mutex);
  MANIFEST_ZULETZT() = manifest;
  return manifest;
}

Manifest _manifest_oder_bekannt(const std::optional<Manifest>& manifest) {
  if (manifest) return *manifest;
  std::lock_guard lock(manifest_mutex);
  return MANIFEST_ZULETZT();
}

}  // namespace quorvel::parakeet_provision
