#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/einstellungen.h"
#include "dictation/engines/recogniser.h"

// The controller's engine factory: exactly one recognition engine from the
// settings. What the engine set-ups and the model management know (installed
// programs and model files) comes in through `EngineQuellen`, which those
// subsystems fill; its defaults name nothing installed, so an engine built
// from them fails its start with its own clear error.
namespace quorvel::start {

struct QwenDateien {
  std::string exe, model, mmproj, variant = "vulkan";
};

struct EngineQuellen {
  std::function<bool()> qwen_aktiv = [] { return false; };
  std::function<QwenDateien()> qwen_dateien = [] { return QwenDateien{}; };
  // The model folder and the runtime folder the Parakeet set-up installed.
  std::function<std::pair<std::string, std::string>()> parakeet_ordner = [] {
    return std::pair<std::string, std::string>{};
  };
  // The installed server program of the pinned or the current runtime.
  std::function<std::string()> whisper_server = [] { return std::string(); };
  // True when the pinned runtime applies (the server must be our own).
  std::function<bool()> gepinnte_laufzeit = [] { return false; };
  // The whisper.cpp model file for these settings.
  std::function<std::string(const config::Quelle&)> whisper_modell;
  // The models folder in the application's data folder.
  std::function<std::filesystem::path()> modell_ordner;
};

std::unique_ptr<recogniser::Recogniser> build_engine(const config::Quelle& cfg,
                                                     const EngineQuellen& quellen = {});

}  // namespace quorvel::start
