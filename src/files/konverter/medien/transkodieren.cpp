#include "files/konverter/medien/transkodieren.h"

#include "files/konverter/medien/codec_optionen.h"
#include "files/konverter/medien/drehung.h"
#include "files/konverter/medien/farben.h"
#include "files/konverter/medien/intern.h"
#include "files/konverter/medien/ton_pfad.h"
#include "files/konverter/medien/wachen.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/rational.h>
}

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace quorvel::konverter::medien {

namespace takt {

Rate bildrate(double fps) {
  int num = 0, den = 0;
  av_reduce(&num, &den, static_cast<std::int64_t>(std::nearbyint(fps * 1000.0)), 1000, 1 << 30);
  return {num, den};
}

std::int64_t slot(double t, double t0, Rate r) {
  return static_cast<std::int64_t>(std::nearbyint((t - t0) * r.num / r.den));
}

double ohne_zeit(std::int64_t letzter, Rate r, std::optional<double> t0) {
  return static_cast<double>(letzter + 1) * r.den / r.num + t0.value_or(0.0);
}

std::optional<double> band(double t, double dauer, double von, double bis) {
  if (!(dauer > 0)) return std::nullopt;
  return von + (bis - von) * std::min(0.999, std::max(0.0, t / dauer));
}

std::optional<double> stille_vorne(double ts, double v_start) {
  if (ts - v_start > 0.02) return ts - v_start;
  return std::nullopt;
}

bool endet_vor_video(double ts, int proben, int rate, double v_start) {
  return rate > 0 && ts + static_cast<double>(proben) / rate <= v_start;
}

}  // namespace takt

namespace {

using intern::FramePtr;
using intern::pruefen;

[[noreturn]] void kein_bild() {
  throw fehler::KonverterFehler(texte::T("konv.m.keinBild", "In der Datei ist kein Bild zu finden."), "",
                                "K-KEIN-BILD");
}

[[noreturn]] void kein_ton() {
  throw fehler::KonverterFehler(texte::T("konv.m.keinTon", "In der Datei ist kein Ton zu finden."), "",
                                "K-KEIN-TON");
}

int erster_ton(const AVFormatContext* ctx) {
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    if (ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) return static_cast<int>(i);
  }
  return -1;
}

const AVCodec* encoder(const std::string& name) {
  const AVCodec* c = avcodec_find_encoder_by_name(name.c_str());
  if (!c) intern::werfen(AVERROR_ENCODER_NOT_FOUND, "encoder");
  return c;
}

class Lauf {
 public:
  explicit Lauf(const Transkodierung& t) : t_(t), dauer_(t.e->dauer.value_or(0) > 0 ? *t.e->dauer : 0.0) {}

  double los() {
    intern::oeffnen(ein_, t_.e->pfad);
    if (t_.von > 0) {
      // A failing seek leaves reading at the start: the piece is then early, not lost.
      av_seek_frame(ein_.ctx, -1, static_cast<std::int64_t>(t_.von * 1000000.0), AVSEEK_FLAG_BACKWARD);
    }
    if (t_.video) {
      vin_ = intern::erster_film(ein_.ctx);
      if (vin_ < 0) kein_bild();
    }
    if (!t_.ton_codec.empty()) ain_ = erster_ton(ein_.ctx);
    if (vin_ < 0 && ain_ < 0) kein_ton();
    for (unsigned i = 0; i < ein_.ctx->nb_streams; ++i) {
      if (static_cast<int>(i) != vin_ && static_cast<int>(i) != ain_) ein_.ctx->streams[i]->discard = AVDISCARD_ALL;
    }

    pruefen(avformat_alloc_output_context2(&aus_.ctx, nullptr, t_.container.c_str(), t_.tmp.c_str()), "muxer");
    if (!(aus_.ctx->oformat->flags & AVFMT_NOFILE))
      pruefen(avio_open(&aus_.ctx->pb, t_.tmp.c_str(), AVIO_FLAG_WRITE), "open output", t_.tmp);
    if (vin_ >= 0) video_einrichten();
    if (ain_ >= 0) ton_einrichten();
    if (t_.mit_tags) av_dict_copy(&aus_.ctx->metadata, ein_.ctx->metadata, 0);  // a failed copy only loses tags

    intern::Woerterbuch mux;
    if (t_.container == "mp4" || t_.container == "ipod") av_dict_set(&mux.d, "movflags", "+faststart", 0);
    pruefen(avformat_write_header(aus_.ctx, &mux.d), "write header", t_.tmp);
    aus_.kopf = true;

    schleife();
    if (ton_) ton_->leeren();
    if (venc_) {
      pruefen(avcodec_send_frame(venc_.get(), nullptr), "flush video");
      pakete_schreiben(aus_.ctx, ov_, venc_.get());
    }
    aus_.schliessen();
    return erreicht_;
  }

 private:
  void video_einrichten() {
    const ziele::VideoPlan& p = *t_.video;
    const AVCodec* codec = encoder(p.codec);
    ov_ = avformat_new_stream(aus_.ctx, nullptr);
    if (!ov_) throw std::bad_alloc();
    venc_.reset(avcodec_alloc_context3(codec));
    if (!venc_) throw std::bad_alloc();
    vrate_ = takt::bildrate(p.fps);
    venc_->width = p.breite;
    venc_->height = p.hoehe;
    venc_->pix_fmt = AV_PIX_FMT_YUV420P;
    if (!p.crf && p.codec != "libx264") venc_->bit_rate = p.bit_rate.value_or(0);
    venc_->time_base = AVRational{vrate_.den, vrate_.num};
    venc_->framerate = AVRational{vrate_.num, vrate_.den};
    const AVStream* quelle = ein_.ctx->streams[vin_];
    const Farben fa = farben(quelle->codecpar);
    hdr_ = hdr_art(fa.trc);
    quell_matrix_ = matrix_enum(fa.matrix);
    if (hdr_) {
      venc_->color_primaries = AVCOL_PRI_BT709;
      venc_->color_trc = AVCOL_TRC_BT709;
      venc_->colorspace = AVCOL_SPC_BT709;
      venc_->color_range = AVCOL_RANGE_MPEG;
    } else {
      if (!unbestimmt(fa.primaries)) venc_->color_primaries = static_cast<AVColorPrimaries>(fa.primaries);
      if (!unbestimmt(fa.trc)) venc_->color_trc = static_cast<AVColorTransferCharacteristic>(fa.trc);
      if (!unbestimmt(fa.matrix)) venc_->colorspace = static_cast<AVColorSpace>(fa.matrix);
      if (fa.bereich == 1 || fa.bereich == 2) venc_->color_range = static_cast<AVColorRange>(fa.bereich);
    }
    if (aus_.ctx->oformat->flags & AVFMT_GLOBALHEADER) venc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    intern::Woerterbuch opts;
    for (const auto& [k, v] : codec_optionen(p)) av_dict_set(&opts.d, k.c_str(), v.c_str(), 0);
    pruefen(avcodec_open2(venc_.get(), codec, &opts.d), "open video encoder");
    pruefen(avcodec_parameters_from_context(ov_->codecpar, venc_.get()), "video parameters");
    ov_->time_base = venc_->time_base;
    ov_->avg_frame_rate = venc_->framerate;
    dreher_ = std::make_unique<Dreher>(t_.drehung);
    const bool quer = t_.drehung == 90 || t_.drehung == 270;
    vor_b_ = quer ? p.hoehe : p.breite;
    vor_h_ = quer ? p.breite : p.hoehe;
    bereich_ = bereich_enum(fa.bereich);
    vdec_ = intern::dekoder_fuer(quelle);
  }

  void ton_einrichten() {
    const AVCodec* codec = encoder(t_.ton_codec);
    oa_ = avformat_new_stream(aus_.ctx, nullptr);
    if (!oa_) throw std::bad_alloc();
    aenc_.reset(avcodec_alloc_context3(codec));
    if (!aenc_) throw std::bad_alloc();
    aenc_->sample_rate = t_.ton_rate;
    av_channel_layout_default(&aenc_->ch_layout, t_.ton_kanaele >= 2 ? 2 : 1);
    aenc_->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    if (t_.ton_bps && *t_.ton_bps != 0) aenc_->bit_rate = *t_.ton_bps;
    aenc_->time_base = AVRational{1, t_.ton_rate};
    if (aus_.ctx->oformat->flags & AVFMT_GLOBALHEADER) aenc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    pruefen(avcodec_open2(aenc_.get(), codec, nullptr), "open audio encoder");
    pruefen(avcodec_parameters_from_context(oa_->codecpar, aenc_.get()), "audio parameters");
    oa_->time_base = aenc_->time_base;
    ton_ = std::make_unique<TonPfad>(aus_.ctx, oa_, aenc_.get(), t_.ton_kanaele);
    if (vin_ >= 0) {
      const AVStream* v = ein_.ctx->streams[vin_];
      if (v->start_time != AV_NOPTS_VALUE)
        v_start_ = sekunden(v->start_time, v->time_base.num, v->time_base.den).value_or(0.0);
    }
    adec_ = intern::dekoder_fuer(ein_.ctx->streams[ain_]);
  }

  void melde(double t) {
    if (!t_.fortschritt) return;
    if (const auto w = takt::band(t, dauer_, t_.pass_von, t_.pass_bis)) t_.fortschritt(*w);
  }

  void schleife() {
    auto paket = intern::neues_paket();
    auto lies = [this](AVPacket* p) { return av_read_frame(ein_.ctx, p); };
    while (!fertig_) {
      if (t_.abbruch) t_.abbruch->pruefen();
      const int r = ohne_leere(lies, paket.get());
      if (r == AVERROR_EOF) break;
      pruefen(r, "read", t_.e->pfad);
      if (paket->stream_index == vin_) {
        dekodieren(vdec_.get(), paket.get(), true);
      } else if (paket->stream_index == ain_) {
        dekodieren(adec_.get(), paket.get(), false);
      }
      av_packet_unref(paket.get());
    }
    // The end of the input drains each decoder; its frames take the same steps.
    if (!fertig_ && vdec_) dekodieren(vdec_.get(), nullptr, true);
    if (!fertig_ && adec_) dekodieren(adec_.get(), nullptr, false);
  }

  void dekodieren(AVCodecContext* dec, const AVPacket* p, bool bild) {
    // A damaged packet (the cut-off end of a truncated file) is skipped as
    // the ffmpeg program skips it: what came before is kept, and the length
    // guard tells the user the result is short.
    const int gesendet = avcodec_send_packet(dec, p);
    if (gesendet == AVERROR_INVALIDDATA) return;
    pruefen(gesendet, "decode");
    auto frame = intern::neuer_frame();
    const AVStream* s = ein_.ctx->streams[bild ? vin_ : ain_];
    while (!fertig_) {
      const int r = avcodec_receive_frame(dec, frame.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
      if (r == AVERROR_INVALIDDATA) return;
      pruefen(r, "decode");
      frame->pts = frame->best_effort_timestamp;
      frame->time_base = s->time_base;
      if (bild)
        video_schritt(std::move(frame));
      else
        ton_schritt(frame.get());
      frame = intern::neuer_frame();
    }
  }

  void video_schritt(FramePtr frame) {
    double t = sekunden(frame.get()).value_or(takt::ohne_zeit(letzter_, vrate_, t0_));
    if (!t0_) t0_ = t;
    if (t_.laenge && t - *t0_ > *t_.laenge) {
      fertig_ = true;
      return;
    }
    const std::int64_t idx = takt::slot(t, *t0_, vrate_);
    if (idx <= letzter_) return;
    letzter_ = idx;
    FramePtr bild = hdr_ ? hdr_nach_sdr(frame.get(), vor_b_, vor_h_, *hdr_, quell_matrix_)
                         : skalieren(frame.get(), vor_b_, vor_h_, AV_PIX_FMT_YUV420P, quell_matrix_, bereich_);
    bild->pts = idx;
    bild->time_base = venc_->time_base;
    bild = (*dreher_)(std::move(bild));
    bild->pict_type = AV_PICTURE_TYPE_NONE;
    pruefen(avcodec_send_frame(venc_.get(), bild.get()), "encode video");
    pakete_schreiben(aus_.ctx, ov_, venc_.get());
    erreicht_ = std::max(erreicht_, static_cast<double>(idx + 1) * vrate_.den / vrate_.num);
    melde(t - *t0_);
  }

  void ton_schritt(AVFrame* frame) {
    const std::optional<double> ts = sekunden(frame);
    if (vin_ >= 0 && t_.von <= 0 && ts) {
      if (erster_ton_) {
        erster_ton_ = false;
        if (const auto s = takt::stille_vorne(*ts, v_start_)) ton_->stille(*s);
      }
      if (takt::endet_vor_video(*ts, frame->nb_samples, frame->sample_rate, v_start_)) return;
    }
    const int proben = frame->nb_samples;
    const int rate = frame->sample_rate;
    ton_->ton_kodieren(frame);
    if (vin_ < 0 && ts) {
      if (!ta0_) ta0_ = *ts;
      if (t_.laenge && *ts - *ta0_ > *t_.laenge) {
        fertig_ = true;
        return;
      }
      erreicht_ = std::max(erreicht_, *ts - *ta0_ + static_cast<double>(proben) / rate);
      melde(*ts);
    }
  }

  const Transkodierung& t_;
  double dauer_;
  double erreicht_ = 0.0;
  intern::Eingang ein_;
  intern::Ausgang aus_;  // after the input: closed first
  int vin_ = -1, ain_ = -1;
  AVStream* ov_ = nullptr;
  AVStream* oa_ = nullptr;
  intern::CodecPtr venc_, aenc_, vdec_, adec_;
  std::unique_ptr<TonPfad> ton_;
  takt::Rate vrate_{25, 1};
  std::optional<std::string> hdr_;
  std::optional<int> quell_matrix_, bereich_;
  int vor_b_ = 0, vor_h_ = 0;
  std::unique_ptr<Dreher> dreher_;
  std::optional<double> t0_, ta0_;
  std::int64_t letzter_ = -1;
  bool erster_ton_ = true;
  bool fertig_ = false;
  double v_start_ = 0.0;
};

}  // namespace

double transkodieren(const Transkodierung& t) {
  Lauf lauf(t);
  return lauf.los();
}

}  // namespace quorvel::konverter::medien
