#include <system_error>

#include "core/json_wert.h"
#include "core/paths_shared.h"
#include "core/text/utf8_text.h"
#include "models/asr_cleanup.h"
#include "models/asr_cleanup_intern.h"
#include "models/asr_integrity.h"
#include "models/asr_policy.h"
#include "models/downloader/fehler.h"
#include "models/models_catalog.h"

// The large-v3 files after the return to the previous recogniser.
namespace quorvel::asr_cleanup {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using intern::mit_endung;

namespace {

// A catalogue path below its first component ("models").
fs::path unter_models(const fs::path& root, std::string_view rel) {
  fs::path r = root;
  bool erstes = true;
  for (const auto& teil : fs::path(rel)) {
    if (!erstes) r /= teil;
    erstes = false;
  }
  return r;
}

std::vector<Ziel> ziele_von(const fs::path& root) {
  const auto& k = models_catalog::katalog();
  Ziel ggml{unter_models(root, models_catalog::FULL_V3_GGML), root, {}, false};
  ggml.dateien = {ggml.pfad, mit_endung(ggml.pfad, ".part"), asr_integrity::_receipt(ggml.pfad, root / ".verified")};
  Ziel ct2{unter_models(root, k.FULL_V3_CT2_REL), root, {}, true};
  for (const auto& [name, pin] : k.FULL_V3_CT2_FILES) {
    ct2.dateien.push_back(ct2.pfad / name);
    ct2.dateien.push_back(mit_endung(ct2.pfad / name, ".part"));
  }
  return {ggml, ct2};
}

std::string geschuetzt(const config::Quelle& cfg, const char* key) {
  return std::string(text::strip_utf8(json_wert::text_oder_leer(cfg.get(key, ""))));
}

// The download lock file goes only while this process holds it, so no
// waiter is left locking a file that no longer has a name. Any failure
// leaves it for a later call.
void lockdatei_entfernen(const Ziel& z) {
  const fs::path datei = mit_endung(z.pfad, ".download.lock");
  try {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(datei, ec))) return;
    _validate(datei, z.root);
    asr_integrity::process_lock sperre(z.pfad, {}, {.timeout = 0.0, .tick = 0.001, .uhr = nullptr});
    _remove_held_lock_file(datei, z.root);
  } catch (const std::system_error&) {
  } catch (const downloader::DownloadError&) {
  }
}

void ziel_entfernen(const Ziel& z, Json& ergebnis) {
  intern::Zielgriff griff(z.pfad);
  for (const auto& datei : z.dateien) {
    if (auto bytes = _remove(datei, z.root)) {
      ergebnis["removed_bytes"] = ergebnis["removed_bytes"].get<std::int64_t>() + *bytes;
    }
  }
  lockdatei_entfernen(z);
  if (z.ordner) {
    std::error_code ec;
    fs::remove(z.pfad, ec);  // only an empty folder goes
  }
}

}  // namespace

std::vector<Ziel> _full_ziele() {
  const fs::path eigen = fs::absolute(paths::data_root()) / "models";
  std::vector<Ziel> ziele = ziele_von(eigen);
  const std::string gemeinsam = paths::gemeinsam_fuer("models");
  if (!gemeinsam.empty() && _normal(gemeinsam) != _normal(eigen)) {
    for (auto& z : ziele_von(fs::absolute(gemeinsam))) ziele.push_back(std::move(z));
  }
  return ziele;
}

Json cleanup_full(const config::Quelle& cfg) {
  Json ergebnis = {{"removed_bytes", 0}, {"pending", false}, {"error", ""}};
  intern::Fehlerliste fehler;
  fehler.sammeln([&] {
    if (asr_policy::NEUES_PELKO_AUSGELIEFERT()) return;
    if (cfg.get("asr_profile", asr_policy::LEGACY) != asr_policy::LEGACY) return;
    const Json offen = cfg.get("asr_activation_pending", Json::object());
    if (!offen.is_null() && !(offen.is_object() && offen.empty())) return;
    std::vector<std::string> schutz;
    for (const char* key : {"whispercpp_model", "model"}) {
      std::string pfad = geschuetzt(cfg, key);
      if (!pfad.empty()) schutz.push_back(_normal(pfad));
    }
    for (const Ziel& z : _full_ziele()) {
      std::error_code ec;
      if (!fs::is_directory(z.root, ec) || !fs::is_directory(z.pfad.parent_path(), ec)) continue;
      if (std::find(schutz.begin(), schutz.end(), _normal(z.pfad)) != schutz.end()) continue;
      fehler.sammeln([&] { ziel_entfernen(z, ergebnis); });
    }
  });
  fehler.eintragen(ergebnis);
  return ergebnis;
}

}  // namespace quorvel::asr_cleanup
