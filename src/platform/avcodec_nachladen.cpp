// libavcodec is loaded on its first use, not with the program: a dictation
// decodes and encodes nothing (captured sound is plain samples, resampled by
// libswresample), only conversions, session recordings, file transcription,
// speaker separation and the cloud upload do. The library brings some thirty
// libraries of its own (video encoders, an SVG renderer with Cairo and
// Pango, teletext...), whose relocated pages stayed resident for the whole
// run. The callers use the functions under their own names; each one here
// loads the library once and forwards to it. When it cannot be loaded, each
// answers the way libavcodec answers a failure (a null pointer, a negative
// error code, version 0); libavformat, which needs it, cannot load either.
#include <cerrno>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
}

#include "platform/nachladen.h"

#ifndef QUORVEL_LIBAVCODEC
#error "QUORVEL_LIBAVCODEC names the library file (set by the build)"
#endif

#define QUORVEL_AVCODEC(name) QUORVEL_NACHGELADEN(QUORVEL_LIBAVCODEC, name)

namespace {

constexpr int NICHT_GELADEN = AVERROR(ENOSYS);

}  // namespace

extern "C" {

unsigned avcodec_version(void) {
  QUORVEL_AVCODEC(avcodec_version);
  return echt ? echt() : 0;
}

const AVCodecDescriptor* avcodec_descriptor_get(enum AVCodecID id) {
  QUORVEL_AVCODEC(avcodec_descriptor_get);
  return echt ? echt(id) : nullptr;
}

const AVCodec* avcodec_find_decoder(enum AVCodecID id) {
  QUORVEL_AVCODEC(avcodec_find_decoder);
  return echt ? echt(id) : nullptr;
}

const AVCodec* avcodec_find_encoder(enum AVCodecID id) {
  QUORVEL_AVCODEC(avcodec_find_encoder);
  return echt ? echt(id) : nullptr;
}

const AVCodec* avcodec_find_encoder_by_name(const char* name) {
  QUORVEL_AVCODEC(avcodec_find_encoder_by_name);
  return echt ? echt(name) : nullptr;
}

AVCodecContext* avcodec_alloc_context3(const AVCodec* codec) {
  QUORVEL_AVCODEC(avcodec_alloc_context3);
  return echt ? echt(codec) : nullptr;
}

// Without the library no context or packet can have been made by it, so the
// freeing functions have nothing of the caller's to free.
void avcodec_free_context(AVCodecContext** avctx) {
  QUORVEL_AVCODEC(avcodec_free_context);
  if (echt) echt(avctx);
}

int avcodec_open2(AVCodecContext* avctx, const AVCodec* codec, AVDictionary** options) {
  QUORVEL_AVCODEC(avcodec_open2);
  return echt ? echt(avctx, codec, options) : NICHT_GELADEN;
}

void avcodec_flush_buffers(AVCodecContext* avctx) {
  QUORVEL_AVCODEC(avcodec_flush_buffers);
  if (echt) echt(avctx);
}

int avcodec_parameters_copy(AVCodecParameters* dst, const AVCodecParameters* src) {
  QUORVEL_AVCODEC(avcodec_parameters_copy);
  return echt ? echt(dst, src) : NICHT_GELADEN;
}

int avcodec_parameters_from_context(AVCodecParameters* par, const AVCodecContext* codec) {
  QUORVEL_AVCODEC(avcodec_parameters_from_context);
  return echt ? echt(par, codec) : NICHT_GELADEN;
}

int avcodec_parameters_to_context(AVCodecContext* codec, const AVCodecParameters* par) {
  QUORVEL_AVCODEC(avcodec_parameters_to_context);
  return echt ? echt(codec, par) : NICHT_GELADEN;
}

int avcodec_send_packet(AVCodecContext* avctx, const AVPacket* avpkt) {
  QUORVEL_AVCODEC(avcodec_send_packet);
  return echt ? echt(avctx, avpkt) : NICHT_GELADEN;
}

int avcodec_receive_frame(AVCodecContext* avctx, AVFrame* frame) {
  QUORVEL_AVCODEC(avcodec_receive_frame);
  return echt ? echt(avctx, frame) : NICHT_GELADEN;
}

int avcodec_send_frame(AVCodecContext* avctx, const AVFrame* frame) {
  QUORVEL_AVCODEC(avcodec_send_frame);
  return echt ? echt(avctx, frame) : NICHT_GELADEN;
}

int avcodec_receive_packet(AVCodecContext* avctx, AVPacket* avpkt) {
  QUORVEL_AVCODEC(avcodec_receive_packet);
  return echt ? echt(avctx, avpkt) : NICHT_GELADEN;
}

AVPacket* av_packet_alloc(void) {
  QUORVEL_AVCODEC(av_packet_alloc);
  return echt ? echt() : nullptr;
}

void av_packet_free(AVPacket** pkt) {
  QUORVEL_AVCODEC(av_packet_free);
  if (echt) echt(pkt);
}

void av_packet_unref(AVPacket* pkt) {
  QUORVEL_AVCODEC(av_packet_unref);
  if (echt) echt(pkt);
}

int av_new_packet(AVPacket* pkt, int size) {
  QUORVEL_AVCODEC(av_new_packet);
  return echt ? echt(pkt, size) : NICHT_GELADEN;
}

void av_packet_rescale_ts(AVPacket* pkt, AVRational tb_src, AVRational tb_dst) {
  QUORVEL_AVCODEC(av_packet_rescale_ts);
  if (echt) echt(pkt, tb_src, tb_dst);
}

}  // extern "C"
