#include "models/qwen_provision.h"

#include "core/branding.h"
#include "core/paths_shared.h"
#include "models/downloader/fehler.h"
#include "models/models_catalog.h"

namespace quorvel::qwen_provision {

namespace {

constexpr std::string_view ORDNER = models_catalog::QWEN_GGUF.substr(0, models_catalog::QWEN_GGUF.rfind('/'));

}  // namespace

std::string model_path() {
  return paths::unter(paths::data_root(), models_catalog::QWEN_GGUF).string();
}

std::string model_url(std::string_view datei) {
  return std::string(branding::RELEASES_URL) + "/" + std::string(ORDNER) + "/" + std::string(datei);
}

bool modelle_da() { return false; }

std::string ensure_models(const downloader::Progress&) {
  if (!modelle_da()) {
    throw downloader::DownloadError("Die Qwen-Modelle lassen sich noch nicht bereitstellen.",
                                    downloader::GRUND_NICHT_DA);
  }
  return model_path();
}

void ensure_runtime(const std::string&, const downloader::Progress&) {
  throw downloader::DownloadError("Die Laufzeit der englischen Erkennung lässt sich noch nicht bereitstellen.",
                                  downloader::GRUND_NICHT_DA);
}

}  // namespace quorvel::qwen_provision
