#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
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

// The plain 44-byte header of such a file over `daten_bytes` of samples, for
// writers that stream the samples or have them as bytes already.
std::string kopf16(std::uint32_t daten_bytes, int sr);

// A file that cannot be read as an uncompressed PCM WAV.
class Fehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the header of a PCM WAV says.
struct Kopf {
  int kanaele = 0;
  int breite = 0;  // bytes per sample
  int rate = 0;
  std::uint64_t frames = 0;       // whole frames of the data chunk
  std::uint64_t daten_ab = 0;     // offset of the first frame
  std::uint64_t daten_bytes = 0;  // length the data chunk declares
};

// Up to `n` bytes of the file from offset `ab`; fewer at its end.
using Leser = std::function<std::string(std::uint64_t ab, std::size_t n)>;

// Reads the chunks up to the data chunk; raises Fehler for a file that is
// not RIFF/WAVE, not plain PCM (the extensible form included), has no
// channels or no sample width, or lacks its fmt or data chunk.
Kopf kopf(const Leser& lies);

}  // namespace quorvel::wav
