#include "core/paths_shared.h"
#include "models/asr_integrity.h"
#include "models/downloader/netz.h"
#include "models/model_manager/intern.h"
#include "models/qwen_provision.h"

// Where a language's GGML model file lives and whether it is ready.
namespace quorvel::model_manager {

namespace fs = std::filesystem;

namespace {

bool ist_qwen(const models_catalog::Eintrag& entry) { return entry.engine == "qwen"; }

}  // namespace

std::string ggml_rel(Lang lang, std::string_view profile) { return models_catalog::get(lang, profile).ggml_rel; }

std::string _eigener_ggml_pfad(Lang lang, std::string_view profile) {
  return paths::unter(paths::data_root(), models_catalog::get(lang, profile).ggml_rel).string();
}

fs::path _models_root() { return paths::data_root() / "models"; }

fs::path _receipt_root() { return _models_root() / ".verified"; }

bool _ggml_ready(const std::string& path, const models_catalog::Eintrag& entry) {
  return asr_integrity::ready(path, entry.ggml_size, entry.ggml_sha256, _receipt_root());
}

std::string ggml_local_path(Lang lang, std::string_view profile) {
  const models_catalog::Eintrag& entry = models_catalog::get(lang, profile);
  if (ist_qwen(entry)) return qwen_provision::model_path();
  std::string eigen = _eigener_ggml_pfad(lang, profile);
  std::string gemeinsam = paths::gemeinsam_fuer(entry.ggml_rel);
  for (const std::string* kandidat : {&eigen, &gemeinsam}) {
    if (!kandidat->empty() && _ggml_ready(*kandidat, entry)) return *kandidat;
  }
  return paths::waehle(eigen, gemeinsam);
}

std::string ggml_url(Lang lang, std::string_view profile) {
  const models_catalog::Eintrag& entry = models_catalog::get(lang, profile);
  if (ist_qwen(entry)) return qwen_provision::model_url("model.gguf");
  if (entry.ggml_url && !entry.ggml_url->empty()) return *entry.ggml_url;
  // The server's address as the download layer holds it: the build's
  // setting, unless a test points the layer at a server of its own.
  return downloader::netzeinstellungen().releases_url + "/" + entry.ggml_rel;
}

bool is_ggml_available(Lang lang, std::string_view profile) {
  const models_catalog::Eintrag& entry = models_catalog::get(lang, profile);
  if (ist_qwen(entry)) return qwen_provision::modelle_da();
  return _ggml_ready(ggml_local_path(lang, profile), entry);
}

}  // namespace quorvel::model_manager
