#pragma once

#include <filesystem>

struct AVStream;

// What the converter reads of media files through FFmpeg beyond their
// headers. The conversions themselves come with the media formats.
namespace quorvel::konverter::medien {

// The rotation with which the picture is shown on playback, 0, 90, 180 or
// 270: from the display matrix of the first decoded frame of the first
// video stream that is no cover picture, else from the stream's own side
// data. Never fails: anything that goes wrong gives 0.
int drehung_lesen(const std::filesystem::path& pfad) noexcept;

// The raw angle (degrees counter-clockwise) reduced to 0/90/180/270; an
// angle more than 1.5 degrees off a multiple of 90, or none at all, gives 0.
int drehung_runden(double grad) noexcept;

// Whether a video stream is a cover picture rather than video: marked as an
// attached picture, or a still codec with at most one frame and no rate.
bool ist_titelbild(const AVStream* stream) noexcept;

}  // namespace quorvel::konverter::medien
