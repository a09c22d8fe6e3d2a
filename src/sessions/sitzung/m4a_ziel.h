#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "sessions/sitzung/misch_ziel.h"

// The writers of the user's compact file: AAC in an M4A, written under a
// temporary name and published by fertig, with their bit rate in kbit().
// The saving step picks them by route; a route whose writer is missing on
// this machine fails like any other and the save falls back to a WAV.
namespace quorvel::sitzung {

using M4aFabrik = std::function<std::unique_ptr<MischZiel>(const std::filesystem::path& pfad, int rate, int kanaele)>;

// The system's AAC writer (the screen recording's sound writer) and the one
// on FFmpeg's own encoder. Each raises std::runtime_error while this build
// has none bound.
M4aFabrik aac_datei();
M4aFabrik aac_ffmpeg();

}  // namespace quorvel::sitzung
