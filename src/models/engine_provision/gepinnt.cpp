#include "models/engine_provision/gepinnt.h"

#include <memory>
#include <mutex>
#include <regex>
#include <set>

#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/paths.h"
#include "core/paths_shared.h"
#include "core/sha256.h"
#include "core/text/utf8_text.h"
#include "core/zufall.h"
#include "models/asr_integrity.h"
#include "models/engine_provision/intern.h"
#include "models/engine_provision/zip_lesen.h"

namespace fs = std::filesystem;

namespace quorvel::engine_provision {

namespace {

std::mutex lock_mutex;
fs::path lock_seam;

fs::path lock_pfad() {
  std::lock_guard lock(lock_mutex);
  return lock_seam.empty() ? paths::app_root() / "assets" / std::string(LOCK_DATEI) : lock_seam;
}

const std::regex RUNTIME_ID("[a-zA-Z0-9_-]{1,64}");

bool bekannt(std::string_view v) { return v == "cuda" || v == "vulkan" || v == "cpu"; }

bool ganz_positiv(const Json& wert) { return wert.is_number_integer() && wert.get<std::int64_t>() > 0; }

// A name that is its own last path component under Windows rules.
bool bloss(const std::string& name) { return !name.empty() && _basisname(name) == name; }

downloader::DownloadError fehler(const std::string& text, std::string_view grund) {
  return downloader::DownloadError(text, grund);
}

void regel(bool gilt) {
  if (!gilt) throw std::invalid_argument("Ungültige feste Laufzeitangaben");
}

std::int64_t zahl(const Json& spec, const char* key) { return spec.at(key).get<std::int64_t>(); }
std::string text(const Json& spec, const char* key) { return spec.at(key).get<std::string>(); }


std::string exe_in(const fs::path& ordner) { return (ordner / _EXE_NAME).string(); }

}  // namespace

void set_lock_datei(fs::path pfad) {
  std::lock_guard lock(lock_mutex);
  lock_seam = std::move(pfad);
}

Json pinned_runtime_info(const std::string& variant) {
  if (!bekannt(variant)) throw std::invalid_argument("Für die feste Laufzeit muss der Rechenweg angegeben sein.");
  try {
    std::string inhalt;
    if (auto ec = file_ops::read(lock_pfad(), inhalt)) throw std::system_error(ec, "lock file");
    Json lock = json_text::parse(inhalt);
    Json runtime_id = lock.at("runtime_id");
    Json spec = lock.at("assets").at(variant);
    auto schema = lock.find("schema_version");
    regel(schema != lock.end() && schema->is_number() && *schema == 1);
    regel(runtime_id.is_string() && std::regex_match(runtime_id.get<std::string>(), RUNTIME_ID));
    regel(spec.is_object());
    regel(spec.value("asset", Json()) == asset_name(variant));
    Json url = spec.value("url", Json());
    regel(url.is_string() && url.get<std::string>().starts_with("https://"));
    regel(ganz_positiv(spec.value("size", Json())));
    regel(ganz_positiv(spec.value("unpacked_size", Json())));
    Json members = spec.value("members", Json());
    regel(members.is_object() && members.contains(std::string(_EXE_NAME)));
    std::int64_t summe = 0;
    for (const auto& [name, groesse] : members.items()) {
      regel(bloss(name) && ganz_positiv(groesse));
      summe += groesse.get<std::int64_t>();
    }
    regel(summe == zahl(spec, "unpacked_size"));
    regel(ist_sha256(spec.value("sha256", Json())));
    spec["runtime_id"] = runtime_id;
    return spec;
  } catch (...) {
    downloader::DownloadError e("Die geprüften Laufzeitangaben fehlen oder sind ungültig.",
                                downloader::GRUND_BESCHAEDIGT, 0, 0, std::current_exception());
    throw e;
  }
}

std::pair<std::string, std::string> _pinned_candidates(const std::string& variant, const Json& spec) {
  std::string rel = "whisper-pinned/" + text(spec, "runtime_id") + "/" + variant;
  return {paths::unter(paths::data_root(), rel).string(), _gemeinsam_oder_leer(paths::gemeinsam_fuer(rel))};
}

fs::path _runtime_receipts() { return paths::data_root() / "whisper-pinned" / ".verified"; }

std::string whisper_dir_gepinnt(const std::string& variant) {
  Json spec = pinned_runtime_info(variant);
  auto [eigen, gemeinsam] = _pinned_candidates(variant, spec);
  for (const auto& kandidat : {eigen, gemeinsam}) {
    if (!kandidat.empty() && _pinned_ready(kandidat, variant, spec)) return kandidat;
  }
  return paths::waehle(eigen, gemeinsam, [&variant, &spec](const std::string& ordner) {
    auto records = _pinned_records(ordner, variant, spec);
    return records && !records->empty();
  });
}

std::optional<Json> _pinned_records(const fs::path& base, const std::string& variant, const Json& spec) {
  try {
    std::string inhalt;
    if (file_ops::read(base / _INSTALLED_MARKER, inhalt)) return std::nullopt;
    Json marker = json_text::parse(inhalt);
    if (!marker.is_object()) return std::nullopt;
    Json files = marker.value("files", Json());
    if (marker.value("schema_version", Json()) != 1 || marker.value("variant", Json()) != variant ||
        marker.value("runtime_id", Json()) != spec.at("runtime_id") ||
        marker.value("archive_sha256", Json()) != spec.at("sha256") || !files.is_object() ||
        !files.contains(std::string(_EXE_NAME))) {
      return std::nullopt;
    }
    Json members = spec.value("members", Json::object());
    Json pins = spec.value("member_sha256", Json::object());
    if (!pins.is_object()) return std::nullopt;
    for (const auto& [name, groesse] : members.items()) {
      if (!files.contains(name)) return std::nullopt;
    }
    for (const auto& [name, record] : files.items()) {
      bool mitglied = members.contains(name);
      bool laufzeit = std::find(_VC_LAUFZEIT.begin(), _VC_LAUFZEIT.end(), name) != _VC_LAUFZEIT.end();
      if (!mitglied && !laufzeit) return std::nullopt;
      if (!bloss(name) || name == "." || name == ".." || name == _INSTALLED_MARKER) return std::nullopt;
      if (!record.is_object() || !ganz_positiv(record.value("size", Json())) || !ist_sha256(record.value("sha256", Json()))) {
        return std::nullopt;
      }
      if (mitglied && record.at("size") != members.at(name)) return std::nullopt;
      if (pins.contains(name) && record.at("sha256") != pins.at(name)) return std::nullopt;
    }
    return files;
  } catch (...) {
    return std::nullopt;
  }
}

bool _pinned_ready(const fs::path& base, const std::string& variant, const Json& spec) {
  auto records = _pinned_records(base, variant, spec);
  if (!records) return false;
  for (const auto& [name, record] : records->items()) {
    if (!asr_integrity::ready(base / name, record.at("size").get<std::int64_t>(),
                              record.at("sha256").get<std::string>(), _runtime_receipts())) {
      return false;
    }
  }
  return true;
}

bool _verify_pinned(const fs::path& base, const std::string& variant, const Json& spec,
                    const downloader::Progress& progress) {
  auto records = _pinned_records(base, variant, spec);
  if (!records) return false;
  for (const auto& [name, record] : records->items()) {
    if (!asr_integrity::verify(base / name, record.at("size").get<std::int64_t>(),
                               record.at("sha256").get<std::string>(), _runtime_receipts(), progress)) {
      return false;
    }
  }
  return true;
}

bool verify_existing(const std::string& variant) {
  Json spec = pinned_runtime_info(variant);
  auto [eigen, gemeinsam] = _pinned_candidates(variant, spec);
  bool eines = false;
  for (const auto& kandidat : {eigen, gemeinsam}) {
    if (!kandidat.empty() && _verify_pinned(kandidat, variant, spec)) eines = true;
  }
  return eines;
}

namespace {

// The destination of an installation: an existing shared folder that did
// not pass is never rebuilt, this user gets an own copy.
fs::path ziel_fuer(const std::string& variant, const std::string& eigen) {
  std::string dest = whisper_dir_gepinnt(variant);
  std::error_code ec;
  if (paths::ist_gemeinsam(dest) && fs::exists(dest, ec)) return eigen;
  return dest;
}

}  // namespace

Json pinned_download_plan(const std::string& variant) {
  Json spec = pinned_runtime_info(variant);
  auto [eigen, gemeinsam] = _pinned_candidates(variant, spec);
  std::int64_t size = zahl(spec, "size");
  std::int64_t unpacked = zahl(spec, "unpacked_size");
  for (const auto& kandidat : {eigen, gemeinsam}) {
    if (!kandidat.empty() && _pinned_ready(kandidat, variant, spec)) {
      return Json{{"total", size}, {"remaining", 0},  {"disk", 0},
                  {"unpacked", unpacked}, {"ready", true}, {"path", exe_in(kandidat)}};
    }
  }
  fs::path dest = ziel_fuer(variant, eigen);
  fs::path archiv = fs::path(paths::neben(dest.string(), ".dl")) / text(spec, "asset");
  std::string part = archiv.string() + ".part";
  std::int64_t remaining = 0;
  if (!asr_integrity::ready(archiv, size, text(spec, "sha256"), _runtime_receipts())) {
    std::error_code ec;
    auto gepuffert = static_cast<std::int64_t>(fs::file_size(part, ec));
    if (ec || gepuffert >= size) gepuffert = 0;
    remaining = size - gepuffert;
  }
  std::int64_t dlls = 0;
  for (auto name : _VC_LAUFZEIT) {
    std::error_code ec;
    auto n = fs::file_size(_app_ordner() / name, ec);
    if (!ec) dlls += static_cast<std::int64_t>(n);
  }
  auto mitglieder = static_cast<std::int64_t>(spec.value("members", Json::object()).size());
  std::int64_t meta = 4096 * (mitglieder + static_cast<std::int64_t>(_VC_LAUFZEIT.size()) + 2);
  return Json{{"total", size},
              {"remaining", remaining},
              {"disk", remaining + unpacked + dlls + meta + downloader::PLATZ_RESERVE},
              {"unpacked", unpacked},
              {"ready", false},
              {"path", exe_in(dest)},
              {"part", part}};
}

void _safe_pinned_wipe_workdir(const fs::path& stage, const fs::path& dest) {
  fs::path echt = fs::weakly_canonical(stage);
  fs::path eltern = fs::weakly_canonical(dest.parent_path());
  if (echt.parent_path() != eltern || echt.filename() != stage.filename() || stage == dest) {
    throw fehler("Die Laufzeit-Arbeitsablage ist nicht sicher.", downloader::GRUND_GESPERRT);
  }
  _wipe(stage);
}

Json _extract_pinned_archive(const fs::path& archive, const fs::path& dest) {
  zipdatei::Archiv archiv(archive);
  Json records = Json::object();
  std::set<std::string> gesehen;
  for (const auto& eintrag : archiv.eintraege()) {
    if (eintrag.ordner) continue;
    std::string name = _basisname(eintrag.name);
    std::string gefaltet = text::lower_utf8(name);
    if (name.empty() || name == "." || name == ".." || name == _INSTALLED_MARKER || gesehen.contains(gefaltet) ||
        eintrag.groesse <= 0) {
      throw fehler("Das Laufzeitpaket enthält ungültige Dateinamen.", downloader::GRUND_BESCHAEDIGT);
    }
    gesehen.insert(gefaltet);
    sha256::Stream digest;
    std::int64_t bytes = 0;
    try {
      archiv.auspacken(eintrag, dest / name, [&digest, &bytes](std::string_view stueck) {
        digest.update(stueck);
        bytes += static_cast<std::int64_t>(stueck.size());
      });
    } catch (const zipdatei::FalscheLaenge&) {
      throw fehler("Die Laufzeitdatei ist unvollständig.", downloader::GRUND_UNVOLLSTAENDIG);
    }
    records[name] = Json{{"sha256", digest.hex()}, {"size", bytes}};
  }
  if (!records.contains(std::string(_EXE_NAME))) {
    throw fehler("Im Laufzeitpaket fehlt die Erkennung.", downloader::GRUND_UNVOLLSTAENDIG);
  }
  return records;
}

std::string _install_pinned_locked(const std::string& variant, const Json& spec, const fs::path& dest,
                                   const downloader::Progress& progress, const Download& download) {
  asr_integrity::process_lock sperre(dest, progress, {180.0, 1.0, _uhr()});
  const auto& report = sperre.report();
  if (_verify_pinned(dest, variant, spec, report)) return exe_in(dest);
  fs::path tmp = paths::neben(dest.string(), ".tmp");
  fs::path dl = paths::neben(dest.string(), ".dl");
  _safe_pinned_wipe_workdir(tmp, dest);
  // The download folder survives failures; it must be a plain sibling too
  // before anything is written into it.
  if (fs::path echt = fs::weakly_canonical(dl); echt.parent_path() != fs::weakly_canonical(dest.parent_path())) {
    throw fehler("Die Laufzeit-Arbeitsablage ist nicht sicher.", downloader::GRUND_GESPERRT);
  }
  for (const auto& ordner : {tmp, dl}) {
    if (auto ec = file_ops::create_directories(ordner)) throw std::system_error(ec, "pinned runtime");
  }
  fs::path archiv = dl / text(spec, "asset");
  try {
    asr_integrity::phase(report, "download");
    downloader::Optionen optionen;
    optionen.sha256 = text(spec, "sha256");
    optionen.expected_size = zahl(spec, "size");
    optionen.progress = report;
    (download ? download : Download(downloader::download))(text(spec, "url"), archiv.string(), optionen);
    if (!asr_integrity::verify(archiv, zahl(spec, "size"), text(spec, "sha256"), _runtime_receipts(), report)) {
      throw fehler("Das Laufzeitpaket entspricht nicht dem geprüften Stand.", downloader::GRUND_BESCHAEDIGT);
    }
    downloader::platz_pruefen(tmp, _entpackte_groesse(archiv));
    Json records = _extract_pinned_archive(archiv, tmp);
    _vc_laufzeit_beilegen(tmp);
    for (auto name : _VC_LAUFZEIT) {
      std::error_code ec;
      if (!records.contains(std::string(name)) && fs::is_regular_file(fs::symlink_status(tmp / name, ec))) {
        records[std::string(name)] = Json{{"sha256", downloader::sha256_file(tmp / name)},
                                          {"size", static_cast<std::int64_t>(fs::file_size(tmp / name))}};
      }
    }
    Json marker = {{"archive_sha256", spec.at("sha256")},
                   {"files", records},
                   {"runtime_id", spec.at("runtime_id")},
                   {"schema_version", 1},
                   {"variant", variant}};
    json_text::DumpOptions sortiert;
    sortiert.sort_keys = true;
    if (auto ec = file_ops::append(tmp / _INSTALLED_MARKER, json_text::dump(marker, sortiert), true)) {
      throw std::system_error(ec, "pinned marker");
    }
    if (!_verify_pinned(tmp, variant, spec, report)) {
      throw fehler("Die entpackte Laufzeit hat die Prüfung nicht bestanden.", downloader::GRUND_BESCHAEDIGT);
    }
  } catch (...) {
    _safe_pinned_wipe_workdir(tmp, dest);
    throw;
  }
  std::optional<fs::path> sicherung;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(dest, ec))) {
    fs::path name = paths::neben(dest.string(), ".previous-" + zufall::hex(6));
    try {
      _safe_pinned_wipe_workdir(name, dest);
      if (auto fehlschlag = file_ops::rename_no_replace(dest, name)) throw std::system_error(fehlschlag, "pinned runtime");
    } catch (...) {
      _safe_pinned_wipe_workdir(tmp, dest);
      throw;
    }
    sicherung = name;
  }
  if (auto fehlschlag = file_ops::rename_no_replace(tmp, dest)) {
    _safe_pinned_wipe_workdir(tmp, dest);
    if (sicherung) {
      if (auto zurueck = file_ops::rename_no_replace(*sicherung, dest)) throw std::system_error(zurueck, "pinned runtime");
    }
    throw std::system_error(fehlschlag, "pinned runtime");
  }
  if (!_verify_pinned(dest, variant, spec, report)) {
    throw fehler("Die Laufzeit ist nicht vollständig geprüft.", downloader::GRUND_BESCHAEDIGT);
  }
  if (sicherung) _wipe(*sicherung);
  _safe_pinned_wipe_workdir(dl, dest);
  return exe_in(dest);
}

std::string _ensure_pinned_engine(const std::string& variant, const downloader::Progress& progress,
                                  const Download& download) {
  Json spec = pinned_runtime_info(variant);
  std::lock_guard lock(_SPERRE());
  auto [eigen, gemeinsam] = _pinned_candidates(variant, spec);
  for (const auto& kandidat : {eigen, gemeinsam}) {
    if (!kandidat.empty() && _verify_pinned(kandidat, variant, spec, progress)) return exe_in(kandidat);
  }
  fs::path dest = ziel_fuer(variant, eigen);
  try {
    return _install_pinned_locked(variant, spec, dest, progress, download);
  } catch (const std::exception& e) {
    if (!_eigener_ordner_hilft(e, dest.string())) throw;
  }
  return _install_pinned_locked(variant, spec, eigen, progress, download);
}

}  // namespace quorvel::engine_provision
