#pragma once

#include "files/konverter/ziele.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct AVFrame;

// The private options of a video encoder for a plan, and the time of a
// decoded frame. The workshop's streaming re-encoder uses both too.
namespace quorvel::konverter::medien {

// Option name and value in insertion order, numbers in plain digits; empty
// for encoders whose rate travels in the stream's bit rate alone.
using CodecOptionen = std::vector<std::pair<std::string, std::string>>;
CodecOptionen codec_optionen(const ziele::VideoPlan& p, int kerne);
CodecOptionen codec_optionen(const ziele::VideoPlan& p);

// pts × time base, exact as a fraction before the conversion to double;
// none without either.
std::optional<double> sekunden(std::int64_t pts, int tb_num, int tb_den) noexcept;
std::optional<double> sekunden(const AVFrame* frame) noexcept;

}  // namespace quorvel::konverter::medien
