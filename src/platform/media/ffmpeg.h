#pragma once

#include <memory>
#include <string>

#include "platform/media/media.h"

// The real backend's two doors, for the flat functions in front of it.
namespace quorvel::platform::media::ffmpeg {

// A writer on `path`; `fragmented` with its video stream 0 already added
// as `stream0`.
HRESULT open_writer(const std::string& path, bool fragmented, const Attributes* attributes, const MediaType* stream0,
                    std::shared_ptr<SinkWriter>* writer);
HRESULT open_reader(const std::string& path, std::shared_ptr<SourceReader>* reader);

// Silences the libraries' logging, once.
void still();

// The FFmpeg error as a failure code of the framework's kind.
HRESULT code_of(int av_error);

}  // namespace quorvel::platform::media::ffmpeg
