#include <array>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/paths_shared.h"
#include "models/downloader/download.h"
#include "models/downloader/netz.h"
#include "models/qwen_provision/intern.h"

// The two GGUF files of the English recogniser. Their marker ties the pinned
// size and digest to each file's exact modification time when both were
// verified, so the ready check never has to hash 2.5 GB.
namespace quorvel::qwen_provision {

namespace {

using Json = nlohmann::ordered_json;

// (source in the program's licenses folder, target beside the model)
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> LIZENZEN = {{
    {"Apache-2.0.txt", "LICENSE.txt"},
    {"NOTICE.txt", "NOTICE.txt"},
}};

std::int64_t mtime_ns(const fs::path& pfad) { return asr_integrity::_fingerprint(pfad).mtime_ns; }

// [size, sha, time] exactly: a time read through a floating-point number
// would match a neighbouring one.
bool passt(const Json& wert, const Datei& d, std::int64_t zeit) {
  return wert.is_array() && wert.size() == 3 && wert[0].is_number_integer() && wert[0].get<std::int64_t>() == d.groesse &&
         wert[1].is_string() && wert[1].get<std::string>() == d.sha256 && wert[2].is_number_integer() &&
         wert[2].get<std::int64_t>() == zeit;
}

}  // namespace

fs::path _ordner() { return paths::unter(paths::data_root(), "models") / MODELL_ORDNER; }

std::string model_path() { return (_ordner() / MODELL_NAMEN[0]).string(); }

std::string mmproj_path() { return (_ordner() / MODELL_NAMEN[1]).string(); }

std::string model_url(std::string_view datei) {
  return downloader::netzeinstellungen().releases_url + "/models/" + std::string(MODELL_ORDNER) + "/" +
         std::string(datei);
}

bool modelle_da() noexcept {
  try {
    const fs::path ordner = _ordner();
    std::string inhalt;
    if (file_ops::read(ordner / MODELL_MARKER, inhalt)) return false;
    const Json marker = json_text::parse(inhalt);
    if (!marker.is_object()) return false;
    for (const Datei& d : MODELL_DATEIEN()) {
      auto eintrag = marker.find(d.name);
      if (eintrag == marker.end() || !passt(*eintrag, d, mtime_ns(ordner / d.name))) return false;
    }
    return true;
  } catch (...) {
    return false;
  }
}

void _beilagen() {
  std::array<std::string, LIZENZEN.size()> inhalte;
  for (std::size_t i = 0; i < LIZENZEN.size(); ++i) {
    inhalte[i] = intern::quelle_lesen(_lizenzordner() / LIZENZEN[i].first);
    if (intern::leer(inhalte[i])) throw std::runtime_error("Qwen-Lizenzbeilage ist leer: " + std::string(LIZENZEN[i].first));
  }
  for (std::size_t i = 0; i < LIZENZEN.size(); ++i) {
    intern::beilage_setzen(_ordner() / LIZENZEN[i].second, inhalte[i], BEILAGE_PRAEFIX);
  }
}

std::string ensure_models(const downloader::Progress& progress, const Download& download) {
  return intern::unter_sperren(model_path(), progress, [&download](const downloader::Progress& report) {
    return _ensure_models_locked(report, download);
  });
}

std::string _ensure_models_locked(const downloader::Progress& progress, const Download& download) {
  const fs::path ordner = _ordner();
  if (auto ec = file_ops::create_directories(ordner)) throw std::system_error(ec, "model folder");
  _beilagen();
  const std::vector<Datei> dateien = MODELL_DATEIEN();
  std::int64_t total = 0;
  for (const Datei& d : dateien) total += d.groesse;
  std::int64_t done = 0;
  for (const Datei& d : dateien) {
    downloader::Optionen optionen;
    optionen.sha256 = d.sha256;
    optionen.expected_size = d.groesse;
    if (progress) {
      // Each file reports from where the earlier ones ended.
      optionen.progress = asr_integrity::relay_phase(
          progress, {[&progress, offset = done, total](std::int64_t n, std::int64_t) { progress.report(offset + n, total); },
                     {}, {}});
    }
    (download ? download : downloader::download)(model_url(d.name), (ordner / d.name).string(), optionen);
    done += d.groesse;
    if (progress) progress.report(done, total);
  }
  Json marker = Json::object();
  for (const Datei& d : dateien) marker[d.name] = Json::array({d.groesse, d.sha256, mtime_ns(ordner / d.name)});
  atomic_file::Options teil;
  teil.partial = ordner / (std::string(MODELL_MARKER) + ".tmp");
  if (auto ec = atomic_file::replace(ordner / MODELL_MARKER, json_text::dump(marker), teil)) {
    throw std::system_error(ec, "model marker");
  }
  return model_path();
}

}  // namespace quorvel::qwen_provision
