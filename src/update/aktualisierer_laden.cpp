// The offered package onto the disk: first our own resumable download
// straight into the framework's package folder, then the framework's own
// download (which finds the complete file there), then the check against
// the signed notice.
#include <ctime>
#include <filesystem>
#include <iostream>

#include "update/aktualisierer.h"
#include "update/update_pruefung.h"

namespace quorvel::update {

bool Aktualisierer::_vorladen(std::function<void(int)> on_progress, std::stop_token stop) {
  std::optional<Json> info;
  {
    const std::lock_guard l(m_);
    info = pending_;
  }
  if (!info || !u_.gepackt) return false;
  const auto [name, groesse] = feed_datei(*info);
  const std::string summe = feed_sha256(*info);
  const std::string ordner = pakete_ordner();
  // Only a plain file name: nothing the feed names can leave the folder.
  if (name.empty() || summe.empty() || ordner.empty() || !paketname_gueltig(name)) return false;
  if (!u_.vorladen) return false;
  std::function<void(std::int64_t, std::int64_t)> melde;
  if (on_progress)
    melde = [&](std::int64_t done, std::int64_t total) {
      if (total != 0) on_progress(static_cast<int>(done * 100 / total));
    };
  try {
    std::filesystem::create_directories(ordner);
    u_.vorladen(paket_url(name), std::filesystem::path(ordner) / name, summe,
                groesse ? std::optional<std::int64_t>(groesse) : std::nullopt, melde, stop);
    return true;
  } catch (const std::exception& e) {
    std::cerr << "[updater] Vorladen misslungen, der Rahmen laedt das Paket selbst: " << fehlerart(e) << std::endl;
    return false;
  } catch (...) {
    std::cerr << "[updater] Vorladen misslungen, der Rahmen laedt das Paket selbst: Exception" << std::endl;
    return false;
  }
}

void Aktualisierer::download_quiet(std::function<void()> on_ready) {
  std::optional<Json> info;
  std::string version, verworfen;
  {
    const std::lock_guard l(m_);
    info = pending_;
    version = available_version_;
    verworfen = verworfen_;
  }
  if (!mgr_ || !info || downloaded_) return;
  if (_ist_gestoppt()) return;
  if (!_hash_passt(*info, version)) return;
  if (!verworfen.empty() && verworfen == version) return;
  if (laedt_.exchange(true)) return;
  starte([this, info = *info, version, on_ready = std::move(on_ready)](std::stop_token stop) {
    try {
      _vorladen({}, stop);
      if (stop.stop_requested()) throw std::runtime_error("beendet");
      mgr_->download(freigabe_aus(info), {});
      if (_paket_pruefen()) {
        downloaded_ = true;
        laden_fehler_ = 0;
        _melde_bericht("geladen", version);
        if (on_ready) on_ready();
      }
    } catch (const std::exception& e) {
      laden_fehler_ = u_.jetzt ? u_.jetzt() : static_cast<std::int64_t>(std::time(nullptr));
      _melde_bericht("fehlgeschlagen", version, "laden:" + fehlerart(e));
    } catch (...) {
      laden_fehler_ = u_.jetzt ? u_.jetzt() : static_cast<std::int64_t>(std::time(nullptr));
      _melde_bericht("fehlgeschlagen", version, "laden:Exception");
    }
    laedt_ = false;
  });
}

bool Aktualisierer::_paket_pruefen() {
  std::optional<Json> info;
  std::string version;
  {
    const std::lock_guard l(m_);
    info = pending_;
    version = available_version_;
  }
  const auto setze = [&](const std::string& stand, const std::string& grund) {
    const std::lock_guard l(m_);
    paket_stand_ = stand;
    paket_grund_ = grund;
  };
  if ((u_.kanal.empty() ? std::string("stabil") : u_.kanal) != "stabil") {
    setze(update_pruefung::UNGEPRUEFT, "nur der oeffentliche Kanal hat signierte Summen");
    return true;
  }
  std::filesystem::path pfad;
  update_pruefung::Ergebnis erg;
  try {
    Json aushang = Json::object();
    try {
      if (u_.aushang) aushang = u_.aushang();
    } catch (...) {
      aushang = Json::object();
    }
    std::string summe;
    std::tie(pfad, summe) = update_pruefung::paket_aus_info(info ? *info : Json(), pakete_ordner());
    erg = update_pruefung::pruefe(version, pfad, Json(summe), aushang);
  } catch (const std::exception& e) {
    setze(update_pruefung::UNGEPRUEFT, fehlerart(e) + ": " + e.what());
    return true;
  }
  setze(erg.stand, erg.grund);
  if (erg.stand != update_pruefung::MANIPULIERT) return true;
  {
    const std::lock_guard l(m_);
    verworfen_ = version;
  }
  std::cerr << "[updater] PAKET VERWORFEN: " << erg.grund << " (Version " << version << ")" << std::endl;
  std::error_code ec;
  if (!pfad.empty() && std::filesystem::is_regular_file(pfad, ec)) std::filesystem::remove(pfad, ec);
  downloaded_ = false;
  return false;
}

}  // namespace quorvel::update
