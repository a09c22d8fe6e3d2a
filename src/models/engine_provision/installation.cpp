#include <algorithm>
#include <mutex>
#include <optional>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/paths_shared.h"
#include "models/asr_integrity.h"
#include "models/engine_provision/engine_provision.h"
#include "models/engine_provision/gepinnt.h"
#include "models/engine_provision/intern.h"
#include "models/engine_provision/zip_lesen.h"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace quorvel::engine_provision {

namespace {

const std::string TEXT_FEHLT_ANFANG = "Quorvel konnte nicht vollständig eingerichtet werden (es fehlt: ";
const std::string TEXT_FEHLT_ENDE = "). Bitte den Vorgang wiederholen.";
const std::string TEXT_NACHPRUEFUNG = "Quorvel konnte nicht vollständig eingerichtet werden. Bitte den Vorgang wiederholen.";

void anlegen(const fs::path& ordner) {
  if (auto ec = file_ops::create_directories(ordner)) throw std::system_error(ec, "engine folder");
}

downloader::Optionen optionen_aus(const Json& eintrag, const downloader::Progress& progress) {
  downloader::Optionen optionen;
  if (auto it = eintrag.find("sha256"); it != eintrag.end() && it->is_string() && !it->get<std::string>().empty()) {
    optionen.sha256 = it->get<std::string>();
  }
  if (auto it = eintrag.find("size"); it != eintrag.end() && it->is_number_integer()) {
    optionen.expected_size = it->get<std::int64_t>();
  }
  optionen.progress = progress;
  return optionen;
}

// Everything from the download to the done marker, in the work folder.
void aufbauen(const std::string& variant, const downloader::Progress& progress, const Installation& wege,
              const fs::path& tmp, const fs::path& dl) {
  Json eintrag = Json::object();
  Manifest manifest = wege.manifest ? *wege.manifest : fetch_manifest();
  if (auto it = manifest.find(asset_name(variant)); it != manifest.end() && it->is_object()) eintrag = *it;
  fs::path archiv = dl / asset_name(variant);

  auto download = wege.download ? wege.download : Download(downloader::download);
  download(asset_url(variant), archiv.string(), optionen_aus(eintrag, progress));
  std::vector<std::string> members;
  try {
    // Without a manifest digest a damaged archive would otherwise be
    // taken again from the buffer on every run.
    zipdatei::Archiv pruefen(archiv);
    members = _expected_members(archiv);
    downloader::platz_pruefen(tmp, _entpackte_groesse(archiv));
    (wege.unpack ? wege.unpack : Unpack(_unpack_flat))(archiv, tmp);
  } catch (const zipdatei::Beschaedigt&) {
    _wipe(archiv);
    throw;
  }
  _wipe(dl);
  _vc_laufzeit_beilegen(tmp);

  auto fehlend = _fehlende_mitglieder(tmp, members);
  if (std::find(members.begin(), members.end(), std::string(_EXE_NAME)) == members.end() && fehlend.empty()) {
    fehlend.push_back(std::string(_EXE_NAME));
  }
  if (!fehlend.empty()) {
    std::string liste;
    for (std::size_t i = 0; i < fehlend.size() && i < 3; ++i) liste += (i ? ", " : "") + fehlend[i];
    throw downloader::DownloadError(TEXT_FEHLT_ANFANG + liste + TEXT_FEHLT_ENDE, downloader::GRUND_UNVOLLSTAENDIG);
  }
  Json marker = Json::object();
  marker["variant"] = variant;
  marker["members"] = members;
  atomic_file::replace_or_throw(tmp / _INSTALLED_MARKER, json_text::dump(marker));
}

}  // namespace

bool _eigener_ordner_hilft(const std::exception& e, const std::string& ziel) {
  bool art = dynamic_cast<const downloader::DownloadError*>(&e) || dynamic_cast<const std::system_error*>(&e);
  std::string grund = downloader::grund_von(e);
  return art && paths::ist_gemeinsam(ziel) &&
         std::find(_SCHREIBGRUENDE.begin(), _SCHREIBGRUENDE.end(), grund) != _SCHREIBGRUENDE.end();
}

std::string _ensure_engine_gesperrt(const std::string& variant, const downloader::Progress& progress,
                                    const Installation& wege, const std::string& dest_wahl) {
  auto fertig = [&variant]() -> std::optional<std::string> {
    if (!is_installed(variant)) return std::nullopt;
    _vc_laufzeit_beilegen(whisper_dir());
    return server_exe_path();
  };
  if (auto exe = fertig()) return *exe;
  fs::path dest = dest_wahl.empty() ? whisper_dir() : dest_wahl;
  fs::path tmp = paths::neben(dest.string(), ".tmp");
  fs::path dl = paths::neben(dest.string(), ".dl");
  fs::path alt = paths::neben(dest.string(), ".alt");
  anlegen(dest.has_parent_path() ? dest.parent_path() : fs::current_path());
  // Two processes of one user would otherwise share the work and download
  // folders.
  asr_integrity::process_lock sperre(tmp, progress, {180.0, 1.0, _uhr()});
  // An engine set aside by a run that ended before its new one was in
  // place is the engine again.
  if (!_engine_da(dest) && _engine_da(alt)) {
    _wipe(dest);
    (void)file_ops::rename_no_replace(alt, dest);
  }
  // The process we waited for may have just finished the same install.
  if (auto exe = fertig()) return *exe;
  _wipe(tmp);
  _wipe(alt);
  anlegen(tmp);
  anlegen(dl);
  try {
    aufbauen(variant, sperre.report(), wege, tmp, dl);
  } catch (...) {
    _wipe(tmp);
    throw;
  }
  // The engine there, of whatever variant, stays until the new one is in
  // its place and found complete: offline it is all the user has.
  auto zurueck = [&] {
    _wipe(dest);
    (void)file_ops::rename_no_replace(alt, dest);
  };
  std::error_code beiseite;
  if (fs::exists(fs::symlink_status(dest, beiseite))) {
    if (auto ec = file_ops::rename_no_replace(dest, alt)) {
      _wipe(tmp);
      throw std::system_error(ec, "engine folder");
    }
  }
  if (auto ec = file_ops::rename_no_replace(tmp, dest)) {
    _wipe(tmp);
    zurueck();
    throw std::system_error(ec, "engine folder");
  }
  if (is_installed(variant)) {
    _wipe(alt);
    return server_exe_path();
  }
  zurueck();
  throw downloader::DownloadError(TEXT_NACHPRUEFUNG, downloader::GRUND_UNVOLLSTAENDIG);
}

std::string ensure_engine(const std::string& variant, const downloader::Progress& progress,
                          const Installation& wege, bool pinned) {
  if (pinned) return _ensure_pinned_engine(variant, progress, wege.download);
  std::lock_guard lock(_SPERRE());
  std::string ziel = whisper_dir();
  // A shared installation that other users start is never replaced by one
  // user; this one gets an own copy.
  if (paths::ist_gemeinsam(ziel) && _engine_da(ziel) && !is_installed(variant)) ziel = _eigener_whisper_dir();
  try {
    return _ensure_engine_gesperrt(variant, progress, wege, ziel);
  } catch (const std::exception& e) {
    if (!_eigener_ordner_hilft(e, ziel)) throw;
  }
  return _ensure_engine_gesperrt(variant, progress, wege, _eigener_whisper_dir());
}

}  // namespace quorvel::engine_provision
