#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "sessions/audio/sitzung_ton/leser.h"
#include "sessions/audio/sitzung_ton/wav_schreiber.h"

// Several mono tracks as one 16-bit PCM WAV file, one track per channel in
// track order; RIFF or RF64 behind the same 80-byte header. The file appears
// under its name whole or not at all.
namespace quorvel::sitzung {

struct MehrspurOptionen {
  std::function<void(double)> fortschritt;  // fraction written, last call exactly 1.0
  std::function<bool()> abbruch;            // asked before every chunk, the first included
  std::uint64_t rf64_ab = sitzung_ton::RF64_AB;
};

// Writes `spuren` (mono, values = frames) into `pfad` via `pfad`.teil and
// returns the frames written, the longest track's length. A cancel raises
// sitzung_ton::SpeichernAbgebrochen; every error, the cancel included, leaves
// no temporary file and an older `pfad` untouched.
std::int64_t schreibe_wav(const std::filesystem::path& pfad, const std::vector<sitzung_ton::TonLager*>& spuren,
                          int rate = 16000, const MehrspurOptionen& optionen = {});

}  // namespace quorvel::sitzung
