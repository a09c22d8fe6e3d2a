#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "sessions/sitzung/speichern.h"

// The MP4 beside the user's file and the quick check of a video piece.
namespace quorvel::sitzung {

// Joins the pieces of `bild` with the sound `ton` into `ziel`; raises on
// every failure.
using Vereine = std::function<void(const std::filesystem::path& bild, const std::filesystem::path& ton,
                                   const std::filesystem::path& ziel)>;

// "" for a file that has its index (moov) or is fragmented (moof), and for
// one that does not begin like an MP4; "ohne Index (abgerissen)" for a cut
// off one; "Bilddatei nicht lesbar" when it cannot be read. Reads box
// headers only. Never raises.
std::string mp4_befund(const std::filesystem::path& pfad) noexcept;

// The MP4 beside `neben` (its name with .mp4, numbered " (2)" ... where one
// stands and is not this recording's own), written as name.teil.mp4 and
// renamed into place: all or nothing. Returns its path.
std::filesystem::path lege_video(const std::filesystem::path& bild, const std::filesystem::path& ton,
                                 const std::filesystem::path& neben, const Vereine& vereine, bool eigen = false);

// The screen capture core's joiner; raises while this build has none.
Vereine vereine_echt();

// The video steps of saving over `vereine`.
BildSchritte bild_schritte(Vereine vereine = vereine_echt());

}  // namespace quorvel::sitzung
