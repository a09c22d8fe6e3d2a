#include <algorithm>
#include <system_error>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "models/engine_provision/zip_lesen.h"
#include "models/models_catalog.h"
#include "models/parakeet_provision/parakeet_provision.h"

// The two ways a package reaches the build folder: the packed archive from
// the own download server, or the model's five files one by one from the own
// mirror and then the public model hub. Each file from either address is held
// to the catalogue's size and digest.
namespace quorvel::parakeet_provision {

namespace {

// The reasons on which a single file goes on from the mirror to the hub.
constexpr std::string_view SPIEGEL_WEITER[] = {downloader::GRUND_NICHT_DA, downloader::GRUND_ABGELEHNT,
                                               downloader::GRUND_SERVER, downloader::GRUND_BESCHAEDIGT};

std::string laden(const Download& download, const std::string& url, const fs::path& ziel,
                  const downloader::Optionen& optionen) {
  return download ? download(url, ziel.string(), optionen) : downloader::download(url, ziel.string(), optionen);
}

downloader::Optionen zip_optionen(const Json& info, const downloader::Progress& progress) {
  downloader::Optionen o;
  if (auto it = info.find("sha256"); it != info.end() && it->is_string()) o.sha256 = it->get<std::string>();
  if (auto it = info.find("size"); it != info.end() && it->is_number_integer() && it->get<std::int64_t>() > 0) {
    o.expected_size = it->get<std::int64_t>();
  }
  o.progress = progress;
  return o;
}

}  // namespace

Mitglieder quelle_zip(const std::string& asset, const Json& info, const fs::path& dl, const fs::path& tmp,
                      const Download& download, const Unpack& unpack, const downloader::Progress& progress) {
  const fs::path zip = dl / asset;
  downloader::platz_pruefen(dl, _bedarf_zip(dl, asset, info));
  laden(download, _asset_url(asset), zip, zip_optionen(info, progress));
  Mitglieder mitglieder;
  try {
    mitglieder = _mitglieder_mit_groesse(zip);
    downloader::platz_pruefen(tmp, _entpackt_belegt(zip));
    (unpack ? unpack : Unpack(_entpacken))(zip, tmp);
  } catch (const engine_provision::zipdatei::Beschaedigt&) {
    // Without a manifest digest the download layer would take the same
    // broken archive from the buffer on every run.
    _wegraeumen(zip);
    _wegraeumen(fs::path(zip.string() + ".part"));
    throw downloader::DownloadError(
        "Das Paket ist beschädigt angekommen. Beim nächsten Versuch wird neu geladen.",
        downloader::GRUND_BESCHAEDIGT, 0, 0, std::current_exception());
  }
  _wegraeumen(zip);
  _wegraeumen(fs::path(zip.string() + ".part"));
  return mitglieder;
}

Mitglieder quelle_hf(const std::string& asset, const Json& info, const fs::path& dl, const fs::path& tmp,
                     const Download& download, const Unpack&, const downloader::Progress& progress) {
  const auto& tabelle = models_catalog::katalog().PARAKEET_HF_DATEIEN;
  downloader::platz_pruefen(dl, _bedarf_hf(dl, asset, info));
  Anteil anteil(progress, models_catalog::parakeet_hf_bytes());
  Mitglieder mitglieder;
  for (const auto& [name, pin] : tabelle) {
    _einzeldatei_laden(download, name, dl / name, pin.size, pin.sha256, anteil.fuer(pin.size));
    anteil.fertig(pin.size);
    mitglieder.emplace_back(name, pin.size);
  }
  // Only now, with all five verified, do they leave the buffer.
  for (const auto& [name, groesse] : mitglieder) {
    fs::path nach = tmp / name;
    if (auto ec = file_ops::create_directories(nach.parent_path())) throw std::system_error(ec, file_ops::reason(ec));
    if (auto ec = file_ops::rename(dl / name, nach)) throw std::system_error(ec, file_ops::reason(ec));
  }
  const std::string notiz = _namensnennung_hf();
  atomic_file::replace_or_throw(tmp / std::string(BEILAGEN[0]), notiz);
  mitglieder.emplace_back(std::string(BEILAGEN[0]), static_cast<std::int64_t>(notiz.size()));
  return mitglieder;
}

std::pair<std::string, std::string> einzeldatei_urls(std::string_view name) {
  return {models_catalog::parakeet_spiegel_url(downloader::netzeinstellungen().releases_url, name),
          models_catalog::parakeet_hf_url(name)};
}

std::string _einzeldatei_laden(const Download& download, const std::string& name, const fs::path& puffer,
                               std::int64_t groesse, const std::string& sha, const downloader::Progress& progress) {
  auto [spiegel, hub] = einzeldatei_urls(name);
  const std::vector<std::string> adressen{spiegel, hub};
  downloader::Optionen optionen;
  optionen.sha256 = sha;
  optionen.expected_size = groesse;
  optionen.progress = progress;
  for (std::size_t nr = 1; nr <= adressen.size(); ++nr) {
    try {
      laden(download, adressen[nr - 1], puffer, optionen);
      return adressen[nr - 1];
    } catch (const downloader::DownloadError& e) {
      std::string grund = downloader::grund_von(e);
      bool weiter = std::find(std::begin(SPIEGEL_WEITER), std::end(SPIEGEL_WEITER), grund) != std::end(SPIEGEL_WEITER);
      if (nr >= adressen.size() || !weiter) throw;
      _melde(name + ": Spiegel liefert nicht (" + grund + "): " + e.what() + " - weiter mit " + adressen[nr]);
    }
  }
  throw downloader::DownloadError(name + ": keine Quelle", downloader::GRUND_NICHT_DA);
}

std::string _namensnennung_hf() {
  const auto& k = models_catalog::katalog();
  const std::string urheber(models_catalog::PARAKEET_URHEBER);
  const std::string lizenz(models_catalog::PARAKEET_LIZENZ);
  const std::vector<std::string> zeilen{
      "PARAKEET TDT 0.6B V3 - HERKUNFT, LIZENZ, BEARBEITUNG",
      std::string(52, '='),
      "",
      "Modell:    " + k.PARAKEET_MODELL_ID,
      "Urheber:   " + urheber,
      "Quelle:    " + k.HUB_BASIS + "/" + k.PARAKEET_MODELL_ID,
      "Lizenz:    " + lizenz + " (" + k.PARAKEET_LIZENZ_URL + ")",
      "",
      "BEARBEITUNG. Die Dateien hier sind NICHT das Original. Vorgenommen",
      "wurde: " + std::string(models_catalog::PARAKEET_BEARBEITUNG) + ". Das aendert die Rechen-",
      "genauigkeit und damit moeglicherweise die Erkennungsqualitaet - wer",
      "dieses Modell beurteilt, beurteilt diese Fassung, nicht die von",
      urheber + " veroeffentlichte.",
      "",
      "Die Bearbeitung stammt von " + k.PARAKEET_HF_BEARBEITER + " und weder",
      "von " + urheber + " noch von Quorvel. Geladen wurde sie am",
      "Stand " + k.PARAKEET_HF_STAND + " aus",
      k.HUB_BASIS + "/" + k.PARAKEET_HF_REPO,
      "und steht wie das Original unter " + lizenz + ".",
      "",
      "Weder " + urheber + " noch Creative Commons unterstuetzen",
      "oder empfehlen Quorvel; die Nennung ist eine Herkunftsangabe.",
      "",
      "Volltext der Lizenz: " + k.PARAKEET_LIZENZ_URL + "legalcode",
      "",
  };
  std::string text;
  for (std::size_t i = 0; i < zeilen.size(); ++i) text += (i ? "\n" : "") + zeilen[i];
  return text;
}

}  // namespace quorvel::parakeet_provision
