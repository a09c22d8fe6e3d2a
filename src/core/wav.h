#pragma once

#include <span>
#include <string>

// The one 16-bit PCM form in which this program hands recorded audio to a
// recognition server and keeps it on disk, so a kept file holds bit for bit
// what a recognition attempt sent.
namespace quorvel::wav {

// A complete WAV file: one channel, signed 16-bit little-endian at `sr` Hz
// behind the plain 44-byte header; each sample clipped to -1..1, times
// 32767, the fraction dropped (so -32768 never occurs; a sample that is not
// a number becomes 0).
std::string pcm16(std::span<const float> audio, int sr);

}  // namespace quorvel::wav
