#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "core/tonlesen/tonlesen.h"

struct AVFrame;
struct SwrContext;

// The resampler of the read loop; only tonlesen.cpp takes it.
namespace quorvel::tonlesen {

// Decoded frames into the sink's form at RATE, mono, with FFmpeg's default
// resampling and down-mix. Set up from the first frame's own format, rate
// and layout, not the decoder's announcement, so a stream that changes
// them midway is read as it is.
class Wandler {
 public:
  Wandler(Form form, Senke& senke) : form_(form), senke_(senke) {}
  ~Wandler();
  Wandler(const Wandler&) = delete;
  Wandler& operator=(const Wandler&) = delete;

  void rahmen(const AVFrame& ein);
  // Everything the resampler still holds.
  void nachlauf();

 private:
  void einrichten(const AVFrame& ein);
  int wandeln(const std::uint8_t* const* ein, int n);

  Form form_;
  Senke& senke_;
  SwrContext* swr_ = nullptr;
  AVChannelLayout lage_{};
  int format_ = -1;
  int rate_ = 0;
};

}  // namespace quorvel::tonlesen
