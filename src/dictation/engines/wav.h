#pragma once

#include <span>
#include <string>

// A complete 16-bit PCM WAV file in memory, for the servers' file parts.
namespace quorvel::engines {

// One channel, signed 16-bit little-endian at `sr` Hz: each sample clipped
// to -1..1, times 32767, the fraction dropped (so -32768 never occurs; a
// sample that is not a number becomes 0).
std::string to_wav_bytes(std::span<const float> audio, int sr = 16000);

// Frames divided by the frame rate (a rate of 0 counts as 1); 0.0 when the
// bytes are no readable WAV file. Never throws.
double audio_sekunden(std::string_view wav) noexcept;

}  // namespace quorvel::engines
