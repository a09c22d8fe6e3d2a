#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

// The first audio stream of any audio or video file, decoded through FFmpeg
// and resampled to mono at 16 kHz, handed to a sink frame by frame; the file
// is only read. Qt-free; includes nothing of ours, and no header here names
// FFmpeg, so its users decide how they link it.
namespace quorvel::tonlesen {

inline constexpr int RATE = 16000;

// The form of the samples the sink is given.
enum class Form {
  flt,  // 32-bit float
  s16,  // 16-bit signed integer
};

// Where reading a file failed.
enum class Schritt {
  oeffnen,          // the container could not be opened
  streams,          // its streams could not be read
  kein_ton,         // it has no audio stream
  kein_decoder,     // FFmpeg has no decoder for that stream
  parameter,        // the stream's parameters do not fit the decoder
  decoder_oeffnen,  // the decoder refused to open
  lesen,            // reading a packet failed
  senden,           // the decoder refused a packet or the end of the stream
  empfangen,        // the decoder failed on a frame
  layout,           // a frame's channel layout could not be taken over
  wandler,          // the resampler could not be set up
  wandeln,          // the resampler failed
};

// A failure of the libraries: its step, FFmpeg's error code (below 0) and
// FFmpeg's description of it, which never names the file.
class Fehler : public std::runtime_error {
 public:
  Fehler(Schritt schritt, int averror);
  Schritt schritt;
  int averror;
  std::string ursache;
};

// What the container says before the first packet is read.
struct Kopf {
  std::optional<std::int64_t> dauer_us;  // the container's announced duration
  double strom_dauer_s = 0;              // the audio stream's own, 0 without one
  bool hat_video = false;
};

// Takes the samples as they come. Whatever a member raises ends the read
// and leaves `lies` unchanged.
class Senke {
 public:
  virtual ~Senke() = default;
  // Once, after the audio stream was found and before its decoder opens.
  virtual void kopf(const Kopf&) {}
  // Before each decoded frame is resampled.
  virtual void vor_rahmen() {}
  // Room for `n` samples of the form; the resampler writes there at once.
  virtual void* platz(std::size_t n) = 0;
  // The first `m` samples of the last room are filled; m may be 0.
  virtual void dazu(std::size_t m) = 0;
  // After each decoded frame's samples; its start in seconds, or -1 when
  // the stream does not say.
  virtual void nach_rahmen(double /*zeit_s*/) {}
};

// Reads the first audio stream in container order (not the one FFmpeg would
// call best). A stream that changes format, rate or layout midway gets a new
// resampler after the old one gave all it held; at the end the decoder and
// the resampler are drained, so no sample of the tail is lost. Raises Fehler,
// std::bad_alloc where the libraries lack memory, and what the sink raises.
void lies(const std::filesystem::path& pfad, Form form, Senke& senke);

}  // namespace quorvel::tonlesen
