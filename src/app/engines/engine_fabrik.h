#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/einstellungen.h"
#include "dictation/engines/recogniser.h"

// The controller's engine factory: exactly one recognition engine from the
// settings, constructed and not loaded. What the engine set-ups know (where
// the installed programs lie) comes in through `EngineQuellen`, which those
// subsystems fill; its defaults name places where nothing is installed yet,
// so an engine built from them fails its start with its own clear error.
namespace quorvel::app_engines {

struct QwenDateien {
  std::string exe, model, mmproj;
};

// Where the engine set-ups put things until they hand in their own answers.
namespace vorgabe {
std::string server_exe_path(const std::string& variante, bool gepinnt);
bool server_installiert(const std::string& variante, bool gepinnt);
QwenDateien qwen_dateien(const std::string& variante);
bool qwen_laufzeit_da(const std::string& variante);
std::pair<std::string, std::string> parakeet_ordner();
bool lader_tauglich();
std::filesystem::path entwicklungs_server();
}  // namespace vorgabe

struct EngineQuellen {
  // The whisper.cpp server program: `gepinnt` asks for the build-pinned
  // runtime of the variant and throws the download error when its
  // description is missing or invalid; without it the installed server.
  std::function<std::string(const std::string& variante, bool gepinnt)> server_exe_path = vorgabe::server_exe_path;
  // Whether that server's runtime is installed completely.
  std::function<bool(const std::string& variante, bool gepinnt)> server_installiert = vorgabe::server_installiert;
  // The Qwen3-ASR files and the llama.cpp server of a runtime variant, and
  // whether that server is installed.
  std::function<QwenDateien(const std::string& variante)> qwen_dateien = vorgabe::qwen_dateien;
  std::function<bool(const std::string& variante)> qwen_laufzeit_da = vorgabe::qwen_laufzeit_da;
  // The model folder and the runtime folder the Parakeet set-up installed.
  std::function<std::pair<std::string, std::string>()> parakeet_ordner = vorgabe::parakeet_ordner;
  // The Vulkan loader check without an engine folder; throws when it cannot
  // run.
  std::function<bool()> lader_tauglich = vorgabe::lader_tauglich;
  // A whisper.cpp server built from source for a development run.
  std::function<std::filesystem::path()> entwicklungs_server = vorgabe::entwicklungs_server;
};

// What physically determines the engine that build_engine would build: an
// array whose first element names the kind. Only a different identity calls
// for a new engine.
using EngineIdentitaet = nlohmann::ordered_json;

std::unique_ptr<recogniser::Recogniser> build_engine(const config::Quelle& cfg,
                                                     const EngineQuellen& quellen = {});
EngineIdentitaet _engine_identity(const config::Quelle& cfg, const EngineQuellen& quellen = {});

// The thread count: `cpu_threads`, or the hardware tuning's count when that
// is empty or 0 (4 when the tuning cannot answer); at least 1.
int _threads(const config::Quelle& cfg);
// The beam width: `beam_size`, 5 when empty, 0 or unreadable; at least 1.
int _beam(const config::Quelle& cfg);
// "vulkan" or "cpu": the runtime variant of the English recogniser.
std::string _qwen_variante(const config::Quelle& cfg, const EngineQuellen& quellen = {});

// Read back from the engine object, not the settings, because the history
// shows what really recognised a text. Never throw.
std::string _backend_der_engine(const recogniser::Recogniser& engine) noexcept;
std::string _modell_name_der_engine(const recogniser::Recogniser& engine) noexcept;

}  // namespace quorvel::app_engines
