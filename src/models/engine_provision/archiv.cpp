#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <unordered_set>

#include "core/branding.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/paths.h"
#include "models/downloader/transfer.h"
#include "models/engine_provision/engine_provision.h"
#include "models/engine_provision/intern.h"
#include "models/engine_provision/zip_lesen.h"
#include "models/hardware.h"

namespace fs = std::filesystem;

namespace quorvel::engine_provision {

namespace {

std::mutex uhr_mutex;
std::shared_ptr<platform::Clock> uhr_seam;
fs::path app_seam;

class Sammler : public downloader::intern::Empfang {
 public:
  void beginn(long, const std::string&) override {}
  void block(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

}  // namespace

std::recursive_mutex& _SPERRE() {
  static std::recursive_mutex sperre;
  return sperre;
}

std::vector<std::string> vc_laufzeit() { return {_VC_LAUFZEIT.begin(), _VC_LAUFZEIT.end()}; }

void set_uhr(std::shared_ptr<platform::Clock> uhr) {
  std::lock_guard lock(uhr_mutex);
  uhr_seam = std::move(uhr);
}

std::shared_ptr<platform::Clock> _uhr() {
  std::lock_guard lock(uhr_mutex);
  return uhr_seam ? uhr_seam : platform::system_clock();
}

void set_app_ordner(fs::path ordner) {
  std::lock_guard lock(uhr_mutex);
  app_seam = std::move(ordner);
}

fs::path _app_ordner() {
  {
    std::lock_guard lock(uhr_mutex);
    if (!app_seam.empty()) return app_seam;
  }
  return paths::app_root();
}

std::string asset_name(std::string_view variant) {
  for (const auto& [name, datei] : hardware::ENGINE_ASSET) {
    if (name == variant) return std::string(datei);
  }
  return std::string(hardware::ENGINE_ASSET.back().second);
}

std::string asset_url(std::string_view variant) {
  return downloader::netzeinstellungen().releases_url + "/engines/" + asset_name(variant);
}

Manifest manifest_lesen(const std::string& url, int versuche, double timeout, const Fehlschlag& melden,
                        const Wiederholen& wiederholen) {
  const int n = std::max(1, versuche);
  const std::string agent = std::string(branding::APP_NAME) + "-Desktop";
  for (int versuch = 1;; ++versuch) {
    try {
      Sammler sammler;
      downloader::intern::holen(url, 0, timeout, agent, sammler);
      // The reader refuses ill-formed UTF-8; an empty body is "{}".
      Manifest wert = sammler.text.empty() ? Manifest::object() : json_text::parse(sammler.text);
      return wert.is_object() ? wert : Manifest::object();
    } catch (const std::exception& e) {
      if (melden) {
        try {
          melden(versuch, downloader::grund_von(e));
        } catch (...) {
        }
      }
      if (versuch >= n || (wiederholen && !wiederholen(e))) throw;
      _uhr()->sleep_for(std::chrono::duration_cast<platform::Micros>(std::chrono::seconds(versuch)));
    }
  }
}

bool ist_sha256(const Manifest& wert) {
  if (!wert.is_string()) return false;
  const auto& text = wert.get_ref<const std::string&>();
  return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

Manifest manifest_holen(const std::string& url, int versuche, double timeout, const Fehlschlag& melden) {
  try {
    return manifest_lesen(url, versuche, timeout, melden);
  } catch (const std::exception&) {
    return Manifest::object();
  }
}

Manifest fetch_manifest(int versuche, double timeout) {
  return manifest_holen(downloader::netzeinstellungen().releases_url + "/engines/manifest.json", versuche, timeout);
}

std::string _basisname(std::string_view name) {
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) name.remove_prefix(2);
  auto pos = name.find_last_of("/\\");
  return std::string(pos == std::string_view::npos ? name : name.substr(pos + 1));
}

void _unpack_flat(const fs::path& zip_path, const fs::path& dest) {
  zipdatei::Archiv archiv(zip_path);
  for (const auto& eintrag : archiv.eintraege()) {
    std::string basis = _basisname(eintrag.name);
    if (basis.empty()) continue;
    archiv.auspacken(eintrag, dest / basis);
  }
}

std::vector<std::string> _expected_members(const fs::path& zip_path) {
  try {
    zipdatei::Archiv archiv(zip_path);
    std::vector<std::string> namen;
    std::unordered_set<std::string> gesehen;
    for (const auto& eintrag : archiv.eintraege()) {
      std::string basis = _basisname(eintrag.name);
      if (!basis.empty() && gesehen.insert(basis).second) namen.push_back(basis);
    }
    return namen;
  } catch (...) {
    return {};
  }
}

std::vector<std::string> _fehlende_mitglieder(const fs::path& base, const std::vector<std::string>& names) {
  std::vector<std::string> fehlend;
  for (const auto& name : names) {
    std::error_code ec;
    fs::path pfad = base / name;
    bool da = fs::is_regular_file(pfad, ec) && fs::file_size(pfad, ec) > 0 && !ec;
    if (!da) fehlend.push_back(name);
  }
  return fehlend;
}

std::int64_t _entpackte_groesse(const fs::path& zip_path) {
  try {
    zipdatei::Archiv archiv(zip_path);
    std::int64_t summe = 0;
    for (const auto& eintrag : archiv.eintraege()) summe += eintrag.groesse;
    return summe;
  } catch (...) {
    return 0;
  }
}

void _vc_laufzeit_beilegen(const fs::path& ziel) noexcept {
  fs::path quelle_ordner;
  try {
    quelle_ordner = _app_ordner();
  } catch (...) {
    return;
  }
  for (auto name : _VC_LAUFZEIT) {
    std::error_code ec;
    fs::path quelle = quelle_ordner / name;
    fs::path nach = ziel / name;
    if (fs::exists(fs::symlink_status(nach, ec))) continue;
    if (!fs::exists(quelle, ec)) continue;
    if (file_ops::copy_file(quelle, nach)) continue;
    auto zeit = fs::last_write_time(quelle, ec);
    if (!ec) fs::last_write_time(nach, zeit, ec);
  }
}

void _wipe(const fs::path& path) noexcept {
  try {
    std::error_code ec;
    auto status = fs::symlink_status(path, ec);
    if (ec || !fs::exists(status)) return;
    if (fs::is_directory(status)) {
      (void)file_ops::remove_all(path);
    } else {
      (void)file_ops::remove(path);
    }
  } catch (...) {
  }
}

bool _engine_da(const fs::path& ordner) noexcept {
  std::error_code ec;
  fs::path exe = ordner / _EXE_NAME;
  auto groesse = fs::file_size(exe, ec);
  return !ec && fs::is_regular_file(exe, ec) && groesse > 0;
}

}  // namespace quorvel::engine_provision
