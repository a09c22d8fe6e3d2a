#include "files/konverter/medien/intern.h"

#include "files/konverter/fehler.h"
#include "files/konverter/medien/medien.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cerrno>
#include <new>
#include <string>
#include <system_error>
#include <utility>

namespace quorvel::konverter::medien::intern {

FramePtr neuer_frame() {
  FramePtr f(av_frame_alloc());
  if (!f) throw std::bad_alloc();
  return f;
}

PaketPtr neues_paket() {
  PaketPtr p(av_packet_alloc());
  if (!p) throw std::bad_alloc();
  return p;
}

void werfen(int fehler, const char* wo, const std::filesystem::path& pfad) {
  const std::string text = std::string("ffmpeg ") + wo;
  if (fehler == AVERROR(ENOMEM)) throw std::bad_alloc();
  for (const int nr : {EACCES, EPERM, ENOENT, ENOSPC, EROFS}) {
    if (fehler == AVERROR(nr) && !pfad.empty())
      throw std::filesystem::filesystem_error(text, pfad, std::error_code(nr, std::generic_category()));
  }
  if (fehler == AVERROR_INVALIDDATA) throw fehler::FfmpegUngueltig(fehler, text);
  throw fehler::FfmpegFehler(fehler, text);
}

void oeffnen(Eingang& ein, const std::filesystem::path& pfad) {
  pruefen(avformat_open_input(&ein.ctx, pfad.c_str(), nullptr, nullptr), "open input", pfad);
  pruefen(avformat_find_stream_info(ein.ctx, nullptr), "stream info", pfad);
}

CodecPtr dekoder_fuer(const AVStream* s) {
  const AVCodec* codec = avcodec_find_decoder(s->codecpar->codec_id);
  if (!codec) werfen(AVERROR_DECODER_NOT_FOUND, "decoder");
  CodecPtr ctx(avcodec_alloc_context3(codec));
  if (!ctx) throw std::bad_alloc();
  pruefen(avcodec_parameters_to_context(ctx.get(), s->codecpar), "decoder parameters");
  ctx->pkt_timebase = s->time_base;
  pruefen(avcodec_open2(ctx.get(), codec, nullptr), "open decoder");
  return ctx;
}

void Ausgang::schliessen() {
  AVFormatContext* c = std::exchange(ctx, nullptr);
  if (!c) return;
  int r = kopf ? av_write_trailer(c) : 0;
  const int zu = (c->oformat->flags & AVFMT_NOFILE) ? 0 : avio_closep(&c->pb);
  const std::string url = c->url ? c->url : "";
  avformat_free_context(c);
  if (r >= 0) r = zu;
  pruefen(r, "close output", url);
}

Ausgang::~Ausgang() {
  try {
    schliessen();
  } catch (...) {
  }
}

int erster_film(const AVFormatContext* ctx) {
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    const AVStream* s = ctx->streams[i];
    if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !ist_titelbild(s)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace quorvel::konverter::medien::intern
