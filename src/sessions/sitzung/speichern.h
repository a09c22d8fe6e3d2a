#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "sessions/sitzung/m4a_ziel.h"

// Saving a stopped or interrupted session from its raw tracks: one user
// file (24-bit WAV for "beste", M4A for "kompakt", 48 kHz stereo, both
// sources on both ears) in the chosen folder, the recognition file
// spuren.wav in the session folder, the MP4 beside the user file when the
// session filmed a screen, and the result in the header. The raw tracks are
// only read.
namespace quorvel::sitzung {

inline constexpr const char* VIDEO_TON = "video-ton.wav";
inline constexpr int TARGET_SR = 16000;

// The video steps the save relies on: the usable picture pieces and the MP4
// beside the user file.
struct BildSchritte {
  // The existing, non-empty pieces of `bild` in order.
  std::function<std::vector<std::filesystem::path>(const std::filesystem::path& bild)> stuecke;
  // "" for a usable piece, else a short reason.
  std::function<std::string(const std::filesystem::path& stueck)> befund;
  // Joins the pieces of `bild` with `ton` into the MP4 beside `neben` and
  // returns its path; `eigen`: an MP4 of that name is this recording's own.
  std::function<std::filesystem::path(const std::filesystem::path& bild, const std::filesystem::path& ton,
                                      const std::filesystem::path& neben, bool eigen)>
      lege_video;
};

struct SpeicherOptionen {
  std::function<void(double)> fortschritt;
  std::function<bool()> abbruch;
  std::string qualitaet = "beste";  // anything but "kompakt" is "beste"
  M4aFabrik aac;                    // replaces the system's AAC writer; then FFmpeg is not tried
  BildSchritte bild;                // empty: the real steps (video_neben.h)
  int prozessoren = 0;              // 0: as the system reports
};

// Returns the user file's path. Raises what the header read, the stores,
// the writers or the pass raise (a cancel as sitzung_ton::SpeichernAbgebrochen),
// OrdnerBelegt while the session records. A failed save leaves no file of
// its own but, at most, the new name in the header.
std::filesystem::path speichere(const std::filesystem::path& sitzungsordner, const std::string& owner_key,
                                const std::filesystem::path& ziel_ordner, const SpeicherOptionen& optionen = {});

// `ordner`/`stamm` + `endung`, or the first of `stamm` " (2)", " (3)" ...
// whose stem neither a .wav nor a .m4a uses.
std::filesystem::path freier_name(const std::filesystem::path& ordner, const std::string& stamm,
                                  const std::string& endung);

// "Sitzung %Y-%m-%d %H-%M" of a start text in its own offset; the local time
// now when it does not read.
std::string stamm_von(const std::string& begonnen);

}  // namespace quorvel::sitzung
