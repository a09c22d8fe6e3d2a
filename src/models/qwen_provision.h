#pragma once

#include <string>
#include <string_view>

#include "models/downloader/fortschritt.h"

// The Qwen3-ASR provisioning as the model management reaches it: where the
// English model lies and where it is fetched from. Its download and its
// readiness belong to the Qwen set-up, which is not built yet; until then the
// model counts as never provisioned.
namespace quorvel::qwen_provision {

// "model.gguf" in the Qwen model folder below the own data folder.
std::string model_path();

// The address of one Qwen model file on the own download server.
std::string model_url(std::string_view datei);

// Whether both Qwen model files are present and verified. False until the
// Qwen set-up exists: nothing here can vouch for them.
bool modelle_da();

// The model path once both Qwen model files are present and verified.
// Fetching them is the Qwen set-up's; until it exists this raises
// DownloadError "nicht_da" whenever they are not ready.
std::string ensure_models(const downloader::Progress& progress = {});

// Provides the llama.cpp runtime of `variant`. Its checked archive is the
// Qwen set-up's too; until it exists this raises DownloadError "nicht_da".
void ensure_runtime(const std::string& variant, const downloader::Progress& progress = {});

}  // namespace quorvel::qwen_provision
