#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Clearing a saved session's work files once the user's file carries its
// audio: the raw tracks, the recognition file in progress and, when the MP4
// beside the user file is there, the screen-video pieces.
namespace quorvel::sitzung {

// A regular file longer than 0 bytes; false for anything else, never raises.
bool ist_datei(const std::filesystem::path& pfad) noexcept;

// The screen recording's files for `bild` (bild.mp4): itself, the further
// pieces bild-N.mp4 with their bild-N.ab markers and the encoder's log, as
// far as they exist. Never raises; a failed listing gives `bild` alone.
std::vector<std::filesystem::path> bild_dateien(const std::filesystem::path& bild) noexcept;

// Nothing is deleted unless the header names an existing, non-empty user
// file, and, for a WAV user file, one holding the recorded `abtastpunkte`.
// sitzung.json, spuren.wav and other subsystems' files always stay. Repeats
// safely; errors while deleting are ignored file by file.
void raeume(const std::filesystem::path& sitzungsordner);

}  // namespace quorvel::sitzung
