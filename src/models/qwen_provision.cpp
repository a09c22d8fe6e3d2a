#include "models/qwen_provision.h"

#include "core/branding.h"
#include "core/paths_shared.h"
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

}  // namespace quorvel::qwen_provision
