#include <system_error>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/paths_shared.h"
#include "models/models_catalog.h"
#include "models/parakeet_provision/intern.h"
#include "models/parakeet_provision/parakeet_provision.h"

// One package into its folder: fetched into the buffer, built in ".tmp",
// checked against what the source announced, marked, swapped in. Nothing
// confirmed is deleted before its replacement lies complete.
namespace quorvel::parakeet_provision {

namespace {

// On these reasons the next source may deliver.
constexpr std::string_view NAECHSTE_QUELLE[] = {downloader::GRUND_NICHT_DA, downloader::GRUND_ABGELEHNT,
                                                downloader::GRUND_PLATTE_VOLL};

void ordner_anlegen(const fs::path& ordner) {
  if (auto ec = file_ops::create_directories(ordner)) throw std::system_error(ec, file_ops::reason(ec));
}

bool regulaer_mit(const fs::path& pfad, std::int64_t groesse) {
  std::error_code ec;
  return fs::is_regular_file(pfad, ec) && static_cast<std::int64_t>(fs::file_size(pfad, ec)) == groesse && !ec;
}

std::string fehlt_text(const std::vector<std::string>& fehlend) {
  std::string liste;
  for (std::size_t i = 0; i < fehlend.size() && i < 3; ++i) liste += (i ? ", " : "") + fehlend[i];
  return "Die zweite Spracherkennung konnte nicht vollständig eingerichtet werden (es fehlt: " + liste +
         "). Bitte den Vorgang wiederholen.";
}

}  // namespace

std::int64_t _puffer_zurueck(const fs::path& tmp, const fs::path& dl) {
  std::int64_t gerettet = 0;
  for (const auto& [name, pin] : models_catalog::katalog().PARAKEET_HF_DATEIEN) {
    if (!regulaer_mit(tmp / name, pin.size)) continue;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(dl / name, ec))) continue;
    if (file_ops::create_directories(dl)) continue;
    if (file_ops::rename_no_replace(tmp / name, dl / name)) continue;
    gerettet += pin.size;
  }
  return gerettet;
}

void _aufbau_verwerfen(const fs::path& tmp, const fs::path& dl) {
  (void)_puffer_zurueck(tmp, dl);
  _wegraeumen(tmp);
}

std::string _ensure_paket(const std::string& asset, const std::string& ziel, const std::vector<std::string>& pflicht,
                          const downloader::Progress& progress, const Download& download, const Unpack& unpack,
                          const std::optional<Manifest>& manifest, const std::vector<Quelle>& quellen) {
  const fs::path ziel_pfad(ziel);
  // Another process of this user would share the work folders, and the swap
  // deletes what stands at the target.
  ordner_anlegen(ziel_pfad.has_parent_path() ? ziel_pfad.parent_path() : fs::current_path());
  auto paket = Paketsperre::nehmen(ziel_pfad, true, progress);
  (void)_tausch_beenden(ziel, pflicht, asset);
  if (_installiert(ziel, pflicht, asset)) return ziel;
  const fs::path tmp = paths::neben(ziel, ".tmp");
  const fs::path dl = paths::neben(ziel, ".dl");
  const fs::path alt = paths::neben(ziel, ".alt");
  Json info = Json::object();
  if (manifest) {
    if (auto it = manifest->find(asset); it != manifest->end() && it->is_object()) info = *it;
  }
  const std::vector<Quelle> reihe = quellen.empty() ? _reihe_nach_kosten(asset, dl, info) : quellen;

  std::vector<std::string> aufgegeben;
  std::vector<Platznot> platznot;
  for (std::size_t nr = 1; nr <= reihe.size(); ++nr) {
    const Quelle& quelle = reihe[nr - 1];
    ordner_anlegen(dl);
    _aufbau_verwerfen(tmp, dl);
    ordner_anlegen(tmp);
    try {
      Mitglieder groessen = quelle.tat(asset, info, dl, tmp, download, unpack, progress);
      auto fehlend = _pruefe_inhalt(tmp, pflicht, groessen);
      if (!fehlend.empty()) throw PaketDefekt(fehlt_text(fehlend));
      atomic_file::replace_or_throw(tmp / std::string(MARKER), json_text::dump(_marker_inhalt(asset, groessen)));
      break;
    } catch (std::exception& e) {
      _aufbau_verwerfen(tmp, dl);
      const std::string grund = downloader::grund_von(e);
      if (grund == downloader::GRUND_PLATTE_VOLL) {
        platznot.emplace_back(std::current_exception(), _leitung(quelle, dl, asset, info).value_or(0));
      }
      bool weiter = nr < reihe.size() &&
                    (dynamic_cast<const PaketDefekt*>(&e) ||
                     std::find(std::begin(NAECHSTE_QUELLE), std::end(NAECHSTE_QUELLE), grund) != std::end(NAECHSTE_QUELLE));
      if (weiter) {
        if (grund == downloader::GRUND_PLATTE_VOLL) {
          weiter = _lohnt_wechsel(quelle, reihe[nr], dl, asset, info);
        } else {
          _umweg_melden(quelle, reihe[nr], dl, asset, info);
        }
      }
      const std::string nummer = std::to_string(nr);
      if (weiter) {
        _melde(asset + ": Quelle " + nummer + " liefert nichts (" + grund + ": " + e.what() + ") - naechste Quelle");
        aufgegeben.push_back("Quelle " + nummer + " (" + grund + "): " + e.what());
        continue;
      }
      _melde(asset + ": Quelle " + nummer + " von " + std::to_string(reihe.size()) + " fehlgeschlagen (" + grund +
             "): " + e.what());
      // The same object goes on, so its kind (a defect, the caller's cancel)
      // is kept; only a download error's text and space figures change.
      if (auto* d = dynamic_cast<downloader::DownloadError*>(&e)) {
        if (!aufgegeben.empty()) {
          std::string text;
          for (const auto& eintrag : aufgegeben) text += eintrag + " | ";
          d->nachricht_ersetzen(text + d->what());
        }
        _billigste_platznot(*d, platznot);
      }
      throw;
    }
  }
  _tauschen(tmp, ziel_pfad, alt);
  if (!_installiert(ziel, pflicht, asset)) {
    throw downloader::DownloadError(
        "Die zweite Spracherkennung konnte nicht vollständig eingerichtet werden. Bitte den Vorgang wiederholen.",
        downloader::GRUND_UNVOLLSTAENDIG);
  }
  _wegraeumen(dl);
  return ziel;
}

}  // namespace quorvel::parakeet_provision
