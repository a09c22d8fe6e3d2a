#include "models/qwen_provision/installation/installation.h"

#include <stdexcept>
#include <system_error>
#include <tuple>
#include <vector>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/sha256.h"
#include "models/engine_provision/zip_lesen.h"
#include "models/qwen_provision/intern.h"

namespace quorvel::qwen_provision {

namespace {

namespace zipdatei = engine_provision::zipdatei;

constexpr std::string_view NOTIZ_PRAEFIX = ".qwen-runtime-notice-";

void ordner_anlegen(const fs::path& ordner) {
  if (auto ec = file_ops::create_directories(ordner)) throw std::system_error(ec, "runtime folder");
}

// The release is flat: a member is its own last path component under the
// Windows rules, so nothing it holds can land beside the runtime folder.
bool flach(const std::string& name) {
  const bool laufwerk = name.size() >= 2 && name[1] == ':';
  return !name.empty() && name != "." && name != ".." && !laufwerk && name.find_first_of("/\\") == std::string::npos;
}

void entpacken(const fs::path& zip, const fs::path& ziel) {
  zipdatei::Archiv archiv(zip);
  for (const auto& eintrag : archiv.eintraege()) {
    if (eintrag.ordner || eintrag.name.ends_with('/')) continue;
    if (!flach(eintrag.name)) throw std::invalid_argument("Laufzeitpaket enthält einen unerwarteten Pfad");
    archiv.auspacken(eintrag, ziel / eintrag.name);
  }
}

}  // namespace

std::string ensure_runtime(const std::string& variant, const downloader::Progress& progress,
                           const Download& download) {
  return intern::unter_sperren(runtime_exe(variant), progress, [&](const downloader::Progress& report) {
    return _ensure_runtime_locked(variant, report, download);
  });
}

std::string _ensure_runtime_locked(const std::string& variant, const downloader::Progress& progress,
                                   const Download& download) {
  const fs::path exe = runtime_exe(variant);
  if (runtime_da(variant)) return exe.string();
  _runtime_beilagen(variant);
  const Datei zip = RUNTIME().at(variant);
  const fs::path m = _ordner();
  ordner_anlegen(m);
  _beilagen();
  downloader::Optionen optionen;
  optionen.sha256 = zip.sha256;
  optionen.expected_size = zip.groesse;
  optionen.progress = progress;
  (download ? download : downloader::download)(RUNTIME_BASIS() + "/" + zip.name, (m / zip.name).string(), optionen);
  ordner_anlegen(exe.parent_path());
  entpacken(m / zip.name, exe.parent_path());
  std::error_code ec;
  if (!fs::is_regular_file(exe, ec)) throw std::invalid_argument("llama-server.exe fehlt im Laufzeitpaket");
  // Releases packed on Windows carry no mode bits; the engine starts it.
  fs::permissions(exe, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::add, ec);
  if (ec) throw std::system_error(ec, "runtime server");
  if (auto fehler = atomic_file::replace(exe.parent_path() / "installed.ok", "b11205 " + zip.sha256 + "\n")) {
    throw std::system_error(fehler, "runtime marker");
  }
  return exe.string();
}

void _runtime_beilagen(const std::string& variant) {
  _variante(variant);
  if (RUNTIME().at(variant) != RUNTIME_NOTICE_ASSETS().at(variant)) {
    throw std::invalid_argument("Qwen-Laufzeitbeilagen passen nicht zum gepinnten Paket");
  }
  struct Gruppe {
    std::string_view quelle, ziel;
    std::vector<Notiz> tabelle;
  };
  const Gruppe gruppen[] = {{"qwen-runtime-b11205", "", RUNTIME_NOTICES()},
                            {"qwen-webui-b11205", "webui-b11205", RUNTIME_WEBUI_NOTICES()}};
  std::vector<std::tuple<fs::path, std::string>> geprueft;
  const fs::path lizenzen = fs::path(runtime_exe(variant)).parent_path() / "licenses";
  for (const Gruppe& g : gruppen) {
    for (const auto& [name, sha] : g.tabelle) {
      std::string bytes = intern::quelle_lesen(_lizenzordner() / g.quelle / name);
      if (intern::leer(bytes) || sha256::hex(bytes) != sha) {
        throw std::invalid_argument("Qwen-Laufzeitbeilage fehlt oder ist verändert: " + name);
      }
      geprueft.emplace_back((g.ziel.empty() ? lizenzen : lizenzen / g.ziel) / name, std::move(bytes));
    }
  }
  for (const auto& [ziel, bytes] : geprueft) {
    ordner_anlegen(ziel.parent_path());
    intern::beilage_setzen(ziel, bytes, NOTIZ_PRAEFIX);
  }
}

}  // namespace quorvel::qwen_provision
