#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/dll_search.h"

// What the rest of the program asks before it trusts the lightweight
// recogniser: are the five model files there, and can the runtime load.
namespace quorvel::parakeet {

// The missing or empty model files, in the order of MODELL_DATEIEN; every
// name when the folder is absent, empty or no folder. Never throws.
std::vector<std::string> fehlende_dateien(const std::optional<std::string>& modell_dir);
bool modell_vollstaendig(const std::optional<std::string>& modell_dir);

// Puts a downloaded runtime folder at the front of the places the runtime's
// components are loaded from (once), and registers its onnxruntime/capi
// library folder with the loader. A folder that does not exist changes nothing.
void laufzeit_einhaengen(const std::optional<std::string>& laufzeit_dir,
                         platform::DllSearch& lader = platform::dll_search());
// The places in their order, front first.
std::vector<std::filesystem::path> laufzeit_orte();

// Whether the runner and ONNX Runtime really load here; every failure is false.
bool laufzeit_da(const std::optional<std::string>& laufzeit_dir = std::nullopt);

}  // namespace quorvel::parakeet
