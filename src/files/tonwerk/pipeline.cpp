#include "files/tonwerk/pipeline.h"

#include "files/konverter/erkennung.h"
#include "files/konverter/fehler.h"
#include "files/konverter/medien/codec_optionen.h"
#include "files/konverter/medien/farben.h"
#include "files/konverter/medien/intern.h"
#include "files/konverter/medien/medien.h"
#include "files/konverter/medien/ton_pfad.h"
#include "files/konverter/texte.h"
#include "files/konverter/ziele.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libavutil/rational.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

namespace quorvel::tonwerk::pipeline {

namespace fehler = konverter::fehler;
namespace intern = konverter::medien::intern;
namespace medien = konverter::medien;
using intern::FramePtr;
using intern::pruefen;

std::optional<double> melde_wert(double t, double dauer, double von, double bis) {
  if (!(dauer > 0)) return std::nullopt;
  return von + (bis - von) * std::min(0.999, std::max(0.0, t / dauer));
}

std::int64_t blende_fuer(double uebergang_ms, int rate) {
  if (rate <= 0 || !std::isfinite(uebergang_ms)) return 0;
  return std::max<std::int64_t>(0, static_cast<std::int64_t>(std::nearbyint(uebergang_ms / 1000.0 * rate)));
}

double ton_luecke(const schnitt::Bereiche& entfernen, double ton_t0, double t_start, bool kopie) {
  if (kopie) return ton_t0;
  return (ton_t0 - t_start) - (schnitt::entfernt_bis(entfernen, ton_t0) - schnitt::entfernt_bis(entfernen, t_start));
}

double gemeinsamer_start(std::optional<std::int64_t> container_us, const std::vector<std::optional<double>>& stroeme) {
  if (container_us) return std::max(0.0, static_cast<double>(*container_us) / 1000000.0);
  std::optional<double> klein;
  for (const auto& s : stroeme)
    if (s && (!klein || *s < *klein)) klein = s;
  return klein ? std::max(0.0, *klein) : 0.0;
}

namespace {

struct SwrFrei {
  void operator()(SwrContext* s) const noexcept { swr_free(&s); }
};

const AVCodec* encoder(const std::string& name) {
  const AVCodec* c = avcodec_find_encoder_by_name(name.c_str());
  if (!c) intern::werfen(AVERROR_ENCODER_NOT_FOUND, "encoder");
  return c;
}

class Lauf {
 public:
  explicit Lauf(const Auftrag& a) : a_(a) {}

  void los() {
    const auto& e = *a_.e;
    const std::optional<double> d = e.dauer && *e.dauer != 0 ? e.dauer : std::nullopt;
    cuts_ = schnitt::normalisieren(a_.entfernen, d);
    karte_ = std::make_unique<schnitt::Zeitkarte>(cuts_, d);
    dauer_ = d.value_or(0.0);
    if (a_.video_kopieren && (!cuts_.empty() || a_.bild_hook || a_.video))
      throw std::invalid_argument("video_kopieren geht nur ohne Schnitt, Bild-Hook und Neukodierung");

    intern::oeffnen(ein_, e.pfad);
    t_start_ = start_lesen();
    if (a_.video || a_.video_kopieren) {
      vin_ = intern::erster_film(ein_.ctx);
      if (vin_ < 0)
        throw fehler::KonverterFehler(konverter::texte::T("konv.m.keinBild", "In der Datei ist kein Bild zu finden."),
                                      "", "K-KEIN-BILD");
    }
    if (a_.ton)
      for (unsigned i = 0; i < ein_.ctx->nb_streams; ++i)
        if (ein_.ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
          ain_ = static_cast<int>(i);
          break;
        }
    if (vin_ < 0 && ain_ < 0)
      throw fehler::KonverterFehler(konverter::texte::T("konv.m.keinTon", "In der Datei ist kein Ton zu finden."), "",
                                    "K-KEIN-TON");
    for (unsigned i = 0; i < ein_.ctx->nb_streams; ++i)
      if (static_cast<int>(i) != vin_ && static_cast<int>(i) != ain_) ein_.ctx->streams[i]->discard = AVDISCARD_ALL;

    pruefen(avformat_alloc_output_context2(&aus_.ctx, nullptr, a_.container.c_str(), a_.tmp.c_str()), "muxer");
    if (!(aus_.ctx->oformat->flags & AVFMT_NOFILE))
      pruefen(avio_open(&aus_.ctx->pb, a_.tmp.c_str(), AVIO_FLAG_WRITE), "open output", a_.tmp);
    if (vin_ >= 0) bild_einrichten();
    if (ain_ >= 0) ton_einrichten();
    if (a_.mit_tags) av_dict_copy(&aus_.ctx->metadata, ein_.ctx->metadata, 0);  // a failed copy only loses tags
    blende_ = blende_fuer(a_.uebergang_ms, ton_rate_);
    null_aus_ = t_start_ - schnitt::entfernt_bis(cuts_, t_start_);
    halb_bild_ = vrate_ ? 0.5 * vrate_->den / vrate_->num : 0.0;

    intern::Woerterbuch mux;
    if (a_.container == "mp4" || a_.container == "ipod") av_dict_set(&mux.d, "movflags", "+faststart", 0);
    pruefen(avformat_write_header(aus_.ctx, &mux.d), "write header", a_.tmp);
    aus_.kopf = true;

    lesen();
    if (ton_) {
      if (swr_) umwandeln(nullptr);
      if (a_.ton_ende)
        if (auto rest = a_.ton_ende(); rest && !rest->leer()) senden(*rest);
      ton_->leeren();
    }
    if (venc_) {
      pruefen(avcodec_send_frame(venc_.get(), nullptr), "flush video");
      medien::pakete_schreiben(aus_.ctx, ov_, venc_.get());
    }
    aus_.schliessen();
  }

 private:
  double start_lesen() const {
    const std::optional<std::int64_t> c =
        ein_.ctx->start_time != AV_NOPTS_VALUE ? std::optional<std::int64_t>(ein_.ctx->start_time) : std::nullopt;
    std::vector<std::optional<double>> s;
    for (unsigned i = 0; i < ein_.ctx->nb_streams; ++i) {
      const AVStream* st = ein_.ctx->streams[i];
      if (st->start_time != AV_NOPTS_VALUE && st->time_base.den != 0)
        s.push_back(medien::sekunden(st->start_time, st->time_base.num, st->time_base.den));
    }
    return gemeinsamer_start(c, s);
  }

  void bild_einrichten() {
    const AVStream* quelle = ein_.ctx->streams[vin_];
    ov_ = avformat_new_stream(aus_.ctx, nullptr);
    if (!ov_) throw std::bad_alloc();
    if (a_.video_kopieren) {
      pruefen(avcodec_parameters_copy(ov_->codecpar, quelle->codecpar), "copy parameters");
      ov_->codecpar->codec_tag = 0;
      ov_->time_base = quelle->time_base;
      return;
    }
    const auto& p = *a_.video;
    const AVCodec* codec = encoder(p.codec);
    venc_.reset(avcodec_alloc_context3(codec));
    if (!venc_) throw std::bad_alloc();
    AVRational r{};
    av_reduce(&r.num, &r.den, static_cast<std::int64_t>(std::nearbyint(p.fps * 1000.0)), 1000, 1 << 30);
    if (r.num <= 0) r = AVRational{25, 1};
    vrate_ = r;
    venc_->width = p.breite;
    venc_->height = p.hoehe;
    venc_->pix_fmt = AV_PIX_FMT_YUV420P;
    if (!p.crf && p.codec != "libx264") venc_->bit_rate = p.bit_rate.value_or(0);
    venc_->time_base = AVRational{r.den, r.num};
    venc_->framerate = r;
    if (aus_.ctx->oformat->flags & AVFMT_GLOBALHEADER) venc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    intern::Woerterbuch opts;
    for (const auto& [k, v] : medien::codec_optionen(p)) av_dict_set(&opts.d, k.c_str(), v.c_str(), 0);
    pruefen(avcodec_open2(venc_.get(), codec, &opts.d), "open video encoder");
    pruefen(avcodec_parameters_from_context(ov_->codecpar, venc_.get()), "video parameters");
    ov_->time_base = venc_->time_base;
    ov_->avg_frame_rate = r;
    vdec_ = intern::dekoder_fuer(quelle);
  }

  void ton_einrichten() {
    const TonZiel& z = *a_.ton;
    const AVCodec* codec = encoder(z.codec);
    oa_ = avformat_new_stream(aus_.ctx, nullptr);
    if (!oa_) throw std::bad_alloc();
    aenc_.reset(avcodec_alloc_context3(codec));
    if (!aenc_) throw std::bad_alloc();
    ton_rate_ = z.rate;
    ton_kan_ = z.kanaele >= 2 ? 2 : 1;
    aenc_->sample_rate = ton_rate_;
    av_channel_layout_default(&aenc_->ch_layout, ton_kan_);
    aenc_->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    if (z.bps && *z.bps != 0) aenc_->bit_rate = *z.bps;
    aenc_->time_base = AVRational{1, ton_rate_};
    if (aus_.ctx->oformat->flags & AVFMT_GLOBALHEADER) aenc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    pruefen(avcodec_open2(aenc_.get(), codec, nullptr), "open audio encoder");
    pruefen(avcodec_parameters_from_context(oa_->codecpar, aenc_.get()), "audio parameters");
    oa_->time_base = aenc_->time_base;
    ton_ = std::make_unique<medien::TonPfad>(aus_.ctx, oa_, aenc_.get(), ton_kan_);
    adec_ = intern::dekoder_fuer(ein_.ctx->streams[ain_]);
  }

  void melde(double t) {
    if (!a_.fortschritt) return;
    if (const auto w = melde_wert(t, dauer_, a_.von, a_.bis)) a_.fortschritt(*w);
  }

  void lesen() {
    auto paket = intern::neues_paket();
    while (true) {
      if (a_.abbruch) a_.abbruch->pruefen();
      const int r = av_read_frame(ein_.ctx, paket.get());
      if (r == AVERROR_EOF) break;
      pruefen(r, "read", a_.e->pfad);
      if (paket->stream_index == vin_ && a_.video_kopieren) {
        kopieren(paket.get());
      } else if (paket->stream_index == vin_) {
        dekodieren(vdec_.get(), paket.get(), true);
      } else if (paket->stream_index == ain_) {
        dekodieren(adec_.get(), paket.get(), false);
      }
      av_packet_unref(paket.get());
    }
    if (vdec_) dekodieren(vdec_.get(), nullptr, true);
    if (adec_) dekodieren(adec_.get(), nullptr, false);
  }

  void kopieren(AVPacket* p) {
    if (p->pts == AV_NOPTS_VALUE && p->dts == AV_NOPTS_VALUE) return;
    const AVRational tb = ein_.ctx->streams[vin_]->time_base;
    if (p->pts != AV_NOPTS_VALUE && tb.den != 0) melde(static_cast<double>(p->pts) * av_q2d(tb));
    av_packet_rescale_ts(p, tb, ov_->time_base);
    p->stream_index = ov_->index;
    p->pos = -1;
    pruefen(av_interleaved_write_frame(aus_.ctx, p), "write", a_.tmp);
  }

  void dekodieren(AVCodecContext* dec, const AVPacket* p, bool bild) {
    pruefen(avcodec_send_packet(dec, p), "decode");
    const AVStream* s = ein_.ctx->streams[bild ? vin_ : ain_];
    auto frame = intern::neuer_frame();
    while (true) {
      const int r = avcodec_receive_frame(dec, frame.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
      pruefen(r, "decode");
      frame->pts = frame->best_effort_timestamp;
      frame->time_base = s->time_base;
      if (bild)
        bild_schritt(frame.get());
      else
        ton_schritt(frame.get());
      av_frame_unref(frame.get());
    }
  }

  void bild_schritt(const AVFrame* frame) {
    const AVRational r = *vrate_;
    double t = 0;
    if (const auto s = medien::sekunden(frame)) {
      t = *s;
    } else {
      const double t0 = t0_v_ && *t0_v_ != 0 ? *t0_v_ : 0.0;
      t = static_cast<double>(letzter_ + 1) * r.den / r.num + t0;
    }
    if (!t0_v_) t0_v_ = t;
    melde(t);
    const auto m = (*karte_)(t + halb_bild_);
    if (!m) return;
    const double nt = *m - halb_bild_ - null_aus_;
    const auto idx = static_cast<std::int64_t>(std::nearbyint(std::max(0.0, nt) * r.num / r.den));
    if (idx <= letzter_) return;
    letzter_ = idx;
    const auto& p = *a_.video;
    FramePtr bild;
    if (!a_.bild_hook) {
      bild = medien::skalieren(frame, p.breite, p.hoehe, AV_PIX_FMT_YUV420P);
    } else {
      FramePtr rgb = medien::skalieren(frame, p.breite, p.hoehe, AV_PIX_FMT_RGB24);
      pruefen(av_frame_make_writable(rgb.get()), "picture");
      a_.bild_hook(rgb->data[0], rgb->width, rgb->height, rgb->linesize[0],
                   static_cast<double>(idx) * r.den / r.num + null_aus_);
      bild = medien::skalieren(rgb.get(), p.breite, p.hoehe, AV_PIX_FMT_YUV420P);
    }
    bild->pts = idx;
    bild->time_base = venc_->time_base;
    bild->pict_type = AV_PICTURE_TYPE_NONE;
    pruefen(avcodec_send_frame(venc_.get(), bild.get()), "encode video");
    medien::pakete_schreiben(aus_.ctx, ov_, venc_.get());
  }

  void swr_fuer(const AVFrame* f) {
    AVChannelLayout aus{}, ein{};
    av_channel_layout_default(&aus, ton_kan_);
    if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f->ch_layout.nb_channels == 0)
      av_channel_layout_default(&ein, f->ch_layout.nb_channels > 0 ? f->ch_layout.nb_channels : 1);
    else
      pruefen(av_channel_layout_copy(&ein, &f->ch_layout), "channel layout");
    SwrContext* roh = nullptr;
    const int r = swr_alloc_set_opts2(&roh, &aus, AV_SAMPLE_FMT_FLTP, ton_rate_, &ein,
                                      static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&ein);
    av_channel_layout_uninit(&aus);
    swr_.reset(roh);
    pruefen(r, "resampler");
    pruefen(swr_init(swr_.get()), "resampler");
  }

  void ton_schritt(const AVFrame* frame) {
    const std::optional<double> ts = medien::sekunden(frame);
    if (!ton_t0_) {
      ton_t0_ = ts.value_or(0.0);
      sch_ = schnitt::schnitt_samples(cuts_, ton_rate_, *ton_t0_);
      const double luecke = ton_luecke(cuts_, *ton_t0_, t_start_, a_.video_kopieren);
      if (luecke > 0.0005 && vin_ >= 0)
        senden(Proben(ton_kan_, static_cast<std::size_t>(std::nearbyint(luecke * ton_rate_))));
      swr_fuer(frame);
    }
    umwandeln(frame);
    if (vin_ < 0 && ts) melde(*ts);
  }

  // Resamples `f` (none drains) into the sound path.
  void umwandeln(const AVFrame* f) {
    const int platz = swr_get_out_samples(swr_.get(), f ? f->nb_samples : 0);
    if (platz <= 0) return;
    Proben neu(ton_kan_, static_cast<std::size_t>(platz));
    uint8_t* ziel[2] = {reinterpret_cast<uint8_t*>(neu.zeile(0).data()),
                        reinterpret_cast<uint8_t*>(neu.zeile(ton_kan_ - 1).data())};
    const int n = swr_convert(swr_.get(), ziel, platz, f ? const_cast<const uint8_t**>(f->extended_data) : nullptr,
                              f ? f->nb_samples : 0);
    pruefen(n, "resample");
    if (n <= 0) return;
    neu.kuerzen(static_cast<std::size_t>(n));
    ausgeben(std::move(neu));
  }

  void ausgeben(Proben chunk) {
    const auto n_ein = static_cast<std::int64_t>(chunk.laenge());
    if (a_.ton_hook) chunk = a_.ton_hook(std::move(chunk), ton_pos_);
    chunk = schnitt::ton_stueck_schneiden(chunk, ton_pos_, sch_, blende_);
    ton_pos_ += n_ein;
    if (!chunk.leer()) senden(chunk);
  }

  void senden(const Proben& chunk) {
    if (chunk.kanaele() != ton_kan_) throw std::invalid_argument("Kanalzahl passt nicht");
    auto f = intern::neuer_frame();
    f->format = AV_SAMPLE_FMT_FLTP;
    f->sample_rate = ton_rate_;
    f->nb_samples = static_cast<int>(chunk.laenge());
    av_channel_layout_default(&f->ch_layout, ton_kan_);
    pruefen(av_frame_get_buffer(f.get(), 0), "audio frame");
    for (int c = 0; c < ton_kan_; ++c)
      std::memcpy(f->data[c], chunk.zeile(c).data(), chunk.laenge() * sizeof(float));
    ton_->ton_kodieren(f.get());
  }

  const Auftrag& a_;
  schnitt::Bereiche cuts_;
  std::unique_ptr<schnitt::Zeitkarte> karte_;
  double dauer_ = 0.0;
  double t_start_ = 0.0;
  double null_aus_ = 0.0;
  double halb_bild_ = 0.0;
  std::optional<AVRational> vrate_;
  intern::Eingang ein_;
  intern::Ausgang aus_;  // declared after the input: closed before it
  int vin_ = -1, ain_ = -1;
  AVStream* ov_ = nullptr;
  AVStream* oa_ = nullptr;
  intern::CodecPtr venc_, aenc_, vdec_, adec_;
  std::unique_ptr<medien::TonPfad> ton_;
  std::unique_ptr<SwrContext, SwrFrei> swr_;
  std::int64_t letzter_ = -1;
  std::optional<double> t0_v_, ton_t0_;
  schnitt::Schnitte sch_;
  std::int64_t ton_pos_ = 0;
  std::int64_t blende_ = 0;
  int ton_rate_ = 0, ton_kan_ = 0;
};

}  // namespace

void transkodiere(const Auftrag& a) {
  if (!a.e) throw std::invalid_argument("ohne Quelle");
  Lauf lauf(a);
  lauf.los();
}

}  // namespace quorvel::tonwerk::pipeline
