#pragma once

#include <filesystem>
#include <memory>

#include "sessions/sitzung/anschluss.h"

// The session's screen video, compact sound and join on the screen
// recording: installs them into the session library (its Anschluesse) once
// at the start of the program and of the recording child.
namespace quorvel::sitzung_bild {

sitzung::Anschluesse anschluesse();
void anschliessen();

// The compact file's writer: AAC in an M4A through the screen recording's
// sound writer, written beside `pfad` and published by fertig().
std::unique_ptr<sitzung::MischZiel> aac_ziel(const std::filesystem::path& pfad, int rate, int kanaele);

}  // namespace quorvel::sitzung_bild
