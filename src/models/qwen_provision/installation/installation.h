#pragma once

#include <string>

#include "models/qwen_provision.h"

// Installing the pinned llama.cpp server build of a variant: its notices
// checked against the pins before anything is fetched, the release archive
// downloaded (or reused) into the model folder, unpacked flat into the
// variant's runtime folder, the marker written last.
namespace quorvel::qwen_provision {

// The path of runtime_exe(variant) once the variant is installed, under the
// download locks of that path. Raises what the locks, the transfer or the
// unpacking raise, std::invalid_argument for a bad variant, a changed
// notice or a package that is not flat; the caller's cancel passes
// unchanged. For worker threads.
std::string ensure_runtime(const std::string& variant, const downloader::Progress& progress = {},
                           const Download& download = {});
std::string _ensure_runtime_locked(const std::string& variant, const downloader::Progress& progress,
                                   const Download& download);

// Every shipped notice of the runtime checked first, then the runtime
// folder's copies repaired.
void _runtime_beilagen(const std::string& variant);

}  // namespace quorvel::qwen_provision
