// libavformat is loaded on its first use, not with the program: only the
// readers and writers of media files (conversions, session recordings, file
// transcription, speaker separation) open containers, never a dictation,
// and the library brings some twenty libraries of its own (network
// protocols, disc images, tracker music, message queues...) that would
// otherwise stay mapped and resident for the whole run. The callers use the
// functions under their own names; each one here loads the library once
// and forwards to it. When it cannot be loaded, each answers the way
// libavformat answers a failure (a null pointer, a negative error code, an
// unknown frame rate).
#include <cerrno>
#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

#include "platform/nachladen.h"

#ifndef QUORVEL_LIBAVFORMAT
#error "QUORVEL_LIBAVFORMAT names the library file (set by the build)"
#endif

#define QUORVEL_AVFORMAT(name) QUORVEL_NACHGELADEN(QUORVEL_LIBAVFORMAT, name)

namespace {

constexpr int NICHT_GELADEN = AVERROR(ENOSYS);

}  // namespace

extern "C" {

const AVOutputFormat* av_guess_format(const char* short_name, const char* filename, const char* mime_type) {
  QUORVEL_AVFORMAT(av_guess_format);
  return echt ? echt(short_name, filename, mime_type) : nullptr;
}

int av_find_best_stream(AVFormatContext* ic, enum AVMediaType type, int wanted_stream_nb, int related_stream,
                        const AVCodec** decoder_ret, int flags) {
  QUORVEL_AVFORMAT(av_find_best_stream);
  return echt ? echt(ic, type, wanted_stream_nb, related_stream, decoder_ret, flags) : AVERROR_STREAM_NOT_FOUND;
}

AVRational av_guess_frame_rate(AVFormatContext* ctx, AVStream* stream, AVFrame* frame) {
  QUORVEL_AVFORMAT(av_guess_frame_rate);
  return echt ? echt(ctx, stream, frame) : AVRational{0, 1};
}

int av_interleaved_write_frame(AVFormatContext* s, AVPacket* pkt) {
  QUORVEL_AVFORMAT(av_interleaved_write_frame);
  return echt ? echt(s, pkt) : NICHT_GELADEN;
}

int av_read_frame(AVFormatContext* s, AVPacket* pkt) {
  QUORVEL_AVFORMAT(av_read_frame);
  return echt ? echt(s, pkt) : NICHT_GELADEN;
}

int av_seek_frame(AVFormatContext* s, int stream_index, int64_t timestamp, int flags) {
  QUORVEL_AVFORMAT(av_seek_frame);
  return echt ? echt(s, stream_index, timestamp, flags) : NICHT_GELADEN;
}

uint8_t* av_stream_get_side_data(const AVStream* stream, enum AVPacketSideDataType type, size_t* size) {
  QUORVEL_AVFORMAT(av_stream_get_side_data);
  if (echt) return echt(stream, type, size);
  if (size) *size = 0;
  return nullptr;
}

uint8_t* av_stream_new_side_data(AVStream* stream, enum AVPacketSideDataType type, size_t size) {
  QUORVEL_AVFORMAT(av_stream_new_side_data);
  return echt ? echt(stream, type, size) : nullptr;
}

int av_write_frame(AVFormatContext* s, AVPacket* pkt) {
  QUORVEL_AVFORMAT(av_write_frame);
  return echt ? echt(s, pkt) : NICHT_GELADEN;
}

int av_write_trailer(AVFormatContext* s) {
  QUORVEL_AVFORMAT(av_write_trailer);
  return echt ? echt(s) : NICHT_GELADEN;
}

int avformat_alloc_output_context2(AVFormatContext** ctx, const AVOutputFormat* oformat, const char* format_name,
                                   const char* filename) {
  QUORVEL_AVFORMAT(avformat_alloc_output_context2);
  if (echt) return echt(ctx, oformat, format_name, filename);
  if (ctx) *ctx = nullptr;
  return NICHT_GELADEN;
}

void avformat_close_input(AVFormatContext** s) {
  QUORVEL_AVFORMAT(avformat_close_input);
  if (echt) echt(s);
}

int avformat_find_stream_info(AVFormatContext* ic, AVDictionary** options) {
  QUORVEL_AVFORMAT(avformat_find_stream_info);
  return echt ? echt(ic, options) : NICHT_GELADEN;
}

void avformat_free_context(AVFormatContext* s) {
  QUORVEL_AVFORMAT(avformat_free_context);
  if (echt) echt(s);
}

AVStream* avformat_new_stream(AVFormatContext* s, const AVCodec* c) {
  QUORVEL_AVFORMAT(avformat_new_stream);
  return echt ? echt(s, c) : nullptr;
}

// Without the library no context can have been made by it, so a failure
// here has nothing of the caller's to free.
int avformat_open_input(AVFormatContext** ps, const char* url, const AVInputFormat* fmt, AVDictionary** options) {
  QUORVEL_AVFORMAT(avformat_open_input);
  return echt ? echt(ps, url, fmt, options) : NICHT_GELADEN;
}

int avformat_write_header(AVFormatContext* s, AVDictionary** options) {
  QUORVEL_AVFORMAT(avformat_write_header);
  return echt ? echt(s, options) : NICHT_GELADEN;
}

AVIOContext* avio_alloc_context(unsigned char* buffer, int buffer_size, int write_flag, void* opaque,
                                int (*read_packet)(void* opaque, uint8_t* buf, int buf_size),
                                int (*write_packet)(void* opaque, uint8_t* buf, int buf_size),
                                int64_t (*seek)(void* opaque, int64_t offset, int whence)) {
  QUORVEL_AVFORMAT(avio_alloc_context);
  return echt ? echt(buffer, buffer_size, write_flag, opaque, read_packet, write_packet, seek) : nullptr;
}

int avio_closep(AVIOContext** s) {
  QUORVEL_AVFORMAT(avio_closep);
  return echt ? echt(s) : NICHT_GELADEN;
}

void avio_context_free(AVIOContext** s) {
  QUORVEL_AVFORMAT(avio_context_free);
  if (echt) echt(s);
}

void avio_flush(AVIOContext* s) {
  QUORVEL_AVFORMAT(avio_flush);
  if (echt) echt(s);
}

int avio_open(AVIOContext** s, const char* url, int flags) {
  QUORVEL_AVFORMAT(avio_open);
  if (echt) return echt(s, url, flags);
  if (s) *s = nullptr;
  return NICHT_GELADEN;
}

}  // extern "C"
