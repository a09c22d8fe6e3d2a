#include <cerrno>
#include <map>
#include <system_error>

#include "core/paths_shared.h"
#include "models/engine_provision/intern.h"
#include "models/models_catalog.h"
#include "models/parakeet_provision/intern.h"
#include "models/parakeet_provision/parakeet_provision.h"

// The provisioning run (runtime first, so a machine that cannot load it
// fails after seconds rather than after the model's transfer), and the
// removal of the packages and of a cancelled run's leftovers.
namespace quorvel::parakeet_provision {

namespace {

struct Paket {
  std::string_view rel;
};
constexpr Paket PAKETE[] = {{MODELL_REL}, {LAUFZEIT_REL}};

std::vector<std::string> basen(std::string_view rel) {
  std::vector<std::string> liste{_eigener(rel).string()};
  std::string gemeinsam = paths::gemeinsam_fuer(rel);
  if (!gemeinsam.empty() && gemeinsam != liste.front()) liste.push_back(gemeinsam);
  return liste;
}

bool da(const fs::path& pfad) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(pfad, ec));
}

// The locks of every package place, or none while a run holds one. A place
// without a lock file has never been provisioned, so nobody holds it.
std::optional<std::vector<std::unique_ptr<Paketsperre>>> alle_frei() {
  std::vector<std::unique_ptr<Paketsperre>> gehalten;
  for (const auto& paket : PAKETE) {
    for (const auto& b : basen(paket.rel)) {
      if (!da(b + ".download.lock")) continue;
      try {
        auto sperre = Paketsperre::nehmen(b, false);
        if (!sperre) return std::nullopt;
        gehalten.push_back(std::move(sperre));
      } catch (const downloader::DownloadError&) {
        // A lock file we cannot open is no sign of a run of ours.
      }
    }
  }
  return gehalten;
}

}  // namespace

std::string _mit_rueckfall(const std::string& asset, const std::string& ordner_jetzt, std::string_view eigener_rel,
                           const std::vector<std::string>& pflicht, const paths::Da& da_test,
                           const downloader::Progress& progress, const Download& download, const Unpack& unpack,
                           const std::optional<Manifest>& manifest) {
  std::string ziel = ordner_jetzt;
  // What lies in the shared folder may be another user's unfinished run:
  // it is not replaced under their feet.
  if (paths::ist_gemeinsam(ordner_jetzt) && da_test(ordner_jetzt) && !_installiert(ordner_jetzt, pflicht, asset)) {
    ziel = _eigener(eigener_rel).string();
  }
  try {
    return _ensure_paket(asset, ziel, pflicht, progress, download, unpack, manifest);
  } catch (const std::exception& e) {
    if (!engine_provision::_eigener_ordner_hilft(e, ziel)) throw;
  }
  return _ensure_paket(asset, _eigener(eigener_rel).string(), pflicht, progress, download, unpack, manifest);
}

std::pair<std::string, std::string> ensure_parakeet(const downloader::Progress& progress, const Wege& wege) {
  std::lock_guard sperre(SPERRE());
  Manifest manifest = wege.manifest ? *wege.manifest : (fehlt().empty() ? Manifest::object() : fetch_manifest());
  const std::string lz_asset = laufzeit_asset();
  const std::string m_asset(models_catalog::PARAKEET_MODELL_ASSET);
  const bool lz_noetig = !laufzeit_installiert();
  const bool m_noetig = !modell_installiert();
  std::map<std::string, std::int64_t> voll;
  for (const auto& wahl : _wege_je_schritt(manifest)) {
    if (wahl.weg.weg) voll[wahl.asset] = _voll(*wahl.weg.weg, wahl.dl, wahl.asset, wahl.info);
  }
  const std::int64_t lz_voll = lz_noetig && voll.count(lz_asset) ? voll[lz_asset] : 0;
  const std::int64_t m_voll = m_noetig && voll.count(m_asset) ? voll[m_asset] : 0;
  Anteil anteil(progress, lz_voll + m_voll);
  if (lz_noetig) {
    _mit_rueckfall(lz_asset, laufzeit_dir(), LAUFZEIT_REL, pflicht_laufzeit(), _laufzeit_da, anteil.fuer(lz_voll),
                   wege.download, wege.unpack, manifest);
    anteil.fertig(lz_voll);
  }
  if (m_noetig) {
    _mit_rueckfall(m_asset, modell_dir(), MODELL_REL, pflicht_modell(), _modell_da, anteil.fuer(m_voll),
                   wege.download, wege.unpack, manifest);
    anteil.fertig(m_voll);
  }
  return {modell_dir(), laufzeit_dir()};
}

std::vector<std::string> _benutzer_reste(const std::string& pfad) {
  auto schnitt = pfad.find_last_of("/\\");
  std::size_t name_anfang = schnitt == std::string::npos ? 0 : schnitt + 1;
  auto punkt = pfad.rfind('.');
  if (punkt == std::string::npos || punkt <= name_anfang) return {};
  std::string endung = pfad.substr(punkt);
  if (endung != ".tmp" && endung != ".dl" && endung != ".alt") return {};
  return {pfad.substr(0, punkt) + "." + paths::benutzer_kuerzel() + endung};
}

std::vector<std::string> entfernen() {
  std::unique_lock sperre(SPERRE(), std::try_to_lock);
  if (!sperre.owns_lock()) return {};
  auto gehalten = alle_frei();
  if (!gehalten) return {};
  std::vector<std::string> weg;
  for (const auto& paket : PAKETE) {
    for (const auto& b : basen(paket.rel)) {
      for (const std::string& p : {b, b + ".tmp", b + ".dl", b + ".alt"}) {
        std::vector<std::string> kandidaten{p};
        for (auto& rest : _benutzer_reste(p)) kandidaten.push_back(std::move(rest));
        for (const auto& k : kandidaten) {
          if (!da(k)) continue;
          _wegraeumen(k);
          if (!da(k)) weg.push_back(k);
        }
      }
    }
  }
  return weg;
}

std::vector<std::string> abgebrochene_reste_entfernen() {
  std::lock_guard sperre(SPERRE());
  std::vector<std::string> weg;
  for (const auto& paket : PAKETE) {
    for (const auto& b : basen(paket.rel)) {
      for (std::string_view endung : {".dl", ".tmp"}) {
        std::string rest = paths::ist_gemeinsam(b) ? paths::neben(b, endung) : b + std::string(endung);
        if (!da(rest)) continue;
        _wegraeumen(rest);
        if (da(rest)) {
          throw std::system_error(std::make_error_code(std::errc::device_or_resource_busy),
                                  "Brimo-Rest bleibt belegt: " + rest);
        }
        weg.push_back(rest);
      }
    }
  }
  return weg;
}

}  // namespace quorvel::parakeet_provision
