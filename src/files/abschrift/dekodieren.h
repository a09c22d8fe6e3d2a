#pragma once

#include "files/abschrift/fehler.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

// Audio and video files, one or several in a row, into the one WAV the
// recognition reads: 16 kHz, mono, 16-bit PCM. Streams frame by frame, so a
// file of hours costs one frame of memory; the target only ever exists
// complete. The sources are only read.
namespace quorvel::abschrift::dekodieren {

using Json = nlohmann::ordered_json;

inline constexpr int RATE = 16000;
inline constexpr double LUECKE_S = 1.0;
inline constexpr int MAX_STUNDEN = 30;
// Keeps both 32-bit size fields of the header in range.
inline constexpr std::int64_t MAX_RAHMEN = std::int64_t{MAX_STUNDEN} * 3600 * RATE;
inline constexpr int KOPF = 44;

struct Optionen {
  std::function<void(double anteil)> fortschritt;
  fehler::AbbruchArg abbruch;
  double luecke_s = LUECKE_S;
  // Test seams: a smaller length limit, and a question asked after each
  // decoded frame of a source (number from 0) that may raise as a broken
  // frame would.
  std::int64_t max_rahmen = MAX_RAHMEN;
  std::function<void(int quelle, std::int64_t frame)> nach_frame;
  // Test seam: an FFmpeg error code (below 0) the opening of a source
  // answers instead of opening it, as a refused or vanished file would.
  std::function<int(int quelle)> oeffnen;
};

// {dauer_s, rahmen, teile: [{pfad, dauer_s, versatz_s, hat_video,
// abgeschnitten}], abgeschnitten}. Raises AbschriftFehler ("A-LEER",
// "A-DATEI-FEHLT", "A-ZUGRIFF", "A-DEFEKT", "A-KEIN-TON", "A-PLATZ",
// "A-ZU-LANG"), KonverterAbbruch, and the system's error of the folder, the
// header and the final rename. The part file beside `ziel` is gone after
// every failure; `ziel` is then as it was.
Json dekodiere_in_wav(const std::vector<std::filesystem::path>& quellen, const std::filesystem::path& ziel,
                      const Optionen& o = {});

// The 44 header bytes for `rahmen` samples.
std::string kopf(std::int64_t rahmen);

}  // namespace quorvel::abschrift::dekodieren
