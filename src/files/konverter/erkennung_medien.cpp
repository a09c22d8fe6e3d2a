#include "files/konverter/bild/bild.h"
#include "files/konverter/erkennung_teile.h"
#include "files/konverter/fehler.h"
#include "files/konverter/medien.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cerrno>
#include <system_error>

namespace quorvel::konverter::erkennung::teile {
namespace {

struct Eingang {
  AVFormatContext* ctx = nullptr;
  ~Eingang() { avformat_close_input(&ctx); }
};

// FFmpeg's failures by kind: the system's own errors stay system errors (a
// vanished file is missing, not damaged), the rest are FFmpeg's.
[[noreturn]] void ffmpeg_fehler(int r, const std::filesystem::path& pfad) {
  for (int nr : {ENOENT, EACCES, EPERM, ENOMEM, ENOSPC}) {
    if (r == AVERROR(nr)) throw std::filesystem::filesystem_error("ffmpeg", pfad, std::error_code(nr, std::generic_category()));
  }
  if (r == AVERROR_INVALIDDATA) throw fehler::FfmpegUngueltig(r, "invalid data");
  throw fehler::FfmpegFehler(r, "ffmpeg");
}

bool bekannt(AVRational r) { return r.num != 0 && r.den != 0; }

void video(Erkannt& e, AVFormatContext* ctx, AVStream* s) {
  if (medien::ist_titelbild(s)) return;
  e.hat_bild = true;
  e.breite = s->codecpar->width;
  e.hoehe = s->codecpar->height;
  const AVCodecDescriptor* d = avcodec_descriptor_get(s->codecpar->codec_id);
  e.video_codec = d ? d->name : "";
  AVRational rate = s->avg_frame_rate;
  if (!bekannt(rate)) rate = av_guess_frame_rate(ctx, s, nullptr);
  e.fps = bekannt(rate) ? std::optional<double>(av_q2d(rate)) : std::nullopt;
  if (!e.dauer && s->duration != AV_NOPTS_VALUE && s->duration != 0 && bekannt(s->time_base)) {
    e.dauer = static_cast<double>(s->duration) * av_q2d(s->time_base);
  }
}

void ton(Erkannt& e, AVStream* s) {
  if (e.hat_ton) return;
  e.hat_ton = true;
  const AVCodecDescriptor* d = avcodec_descriptor_get(s->codecpar->codec_id);
  e.audio_codec = d ? d->name : "";
  if (s->codecpar->sample_rate > 0) e.abtastrate = s->codecpar->sample_rate;
  if (s->codecpar->ch_layout.nb_channels > 0) e.kanaele = s->codecpar->ch_layout.nb_channels;
  if (s->codecpar->bit_rate > 0) e.audio_bitrate = s->codecpar->bit_rate;
}

}  // namespace

void medien_lesen(Erkannt& e) {
  {
    Eingang ein;
    if (int r = avformat_open_input(&ein.ctx, e.pfad.c_str(), nullptr, nullptr); r < 0) ffmpeg_fehler(r, e.pfad);
    if (int r = avformat_find_stream_info(ein.ctx, nullptr); r < 0) ffmpeg_fehler(r, e.pfad);
    if (ein.ctx->duration != AV_NOPTS_VALUE && ein.ctx->duration != 0) {
      e.dauer = static_cast<double>(ein.ctx->duration) / 1000000.0;
    }
    for (unsigned i = 0; i < ein.ctx->nb_streams; ++i) {
      AVStream* s = ein.ctx->streams[i];
      if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) video(e, ein.ctx, s);
      if (s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) ton(e, s);
    }
  }
  if (e.hat_bild) drehung_lesen(e, medien::drehung_lesen(e.pfad));
}

void drehung_lesen(Erkannt& e, int drehung) {
  e.drehung = drehung;
  if ((drehung == 90 || drehung == 270) && e.breite.value_or(0) != 0 && e.hoehe.value_or(0) != 0 && !e.masse_gedreht) {
    std::swap(e.breite, e.hoehe);
    e.masse_gedreht = true;
  }
}

void bild_lesen(Erkannt& e) {
  const bild::Kopf kopf = bild::oeffnen(e.pfad);
  e.breite = kopf.breite;
  e.hoehe = kopf.hoehe;
  e.animiert = kopf.bilder > 1;
  e.hat_bild = true;
}

}  // namespace quorvel::konverter::erkennung::teile
