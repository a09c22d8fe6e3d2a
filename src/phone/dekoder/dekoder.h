#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

// Received voice notes (m4a/AAC, ogg/Opus, wav) into what the recogniser
// reads: mono 32-bit floats at 16 kHz. Only reads the file; refuses a note
// over the length limit by its declared duration before decoding and by the
// samples while decoding, so memory stays bounded by the limit.
// Qt-free; links FFmpeg, which no header here names.
namespace quorvel::handy::dekoder {

inline constexpr int ZIEL_RATE = 16000;
inline constexpr double MAX_SEKUNDEN = 1200;

// One German sentence the interface shows unchanged.
class DekoderFehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::vector<float> dekodiere(const std::filesystem::path& pfad, double max_sekunden = MAX_SEKUNDEN);

// "Notiz ist länger als <whole minutes> Minuten".
std::string zu_lang(double max_sekunden);

}  // namespace quorvel::handy::dekoder
