#include "files/konverter/medien/ton_pfad.h"

#include "files/konverter/medien/mischer.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace quorvel::konverter::medien {

void pakete_schreiben(AVFormatContext* aus, AVStream* strom, AVCodecContext* enc) {
  auto p = intern::neues_paket();
  while (true) {
    const int r = avcodec_receive_packet(enc, p.get());
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
    intern::pruefen(r, "encode");
    p->stream_index = strom->index;
    av_packet_rescale_ts(p.get(), enc->time_base, strom->time_base);
    intern::pruefen(av_interleaved_write_frame(aus, p.get()), "write", aus->url ? aus->url : "");
  }
}

struct TonPfad::Innen {
  SwrContext* swr = nullptr;
  AVAudioFifo* fifo = nullptr;  // only for encoders that need fixed frames
  ~Innen() {
    swr_free(&swr);
    if (fifo) av_audio_fifo_free(fifo);
  }
};

TonPfad::TonPfad(AVFormatContext* aus, AVStream* strom, AVCodecContext* enc, int ton_kanaele)
    : aus_(aus), strom_(strom), enc_(enc), ton_kanaele_(ton_kanaele), innen_(std::make_unique<Innen>()) {
  const char* name = av_get_sample_fmt_name(enc->sample_fmt);
  fmt_ = name ? name : "fltp";
  const bool fest = enc->frame_size > 0 && !(enc->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
  if (fest) {
    innen_->fifo = av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, enc->frame_size);
    if (!innen_->fifo) throw std::bad_alloc();
  }
}

TonPfad::~TonPfad() = default;

void TonPfad::stufe_waehlen(const AVFrame* erster) {
  const auto namen = kanalnamen(erster->ch_layout);
  std::optional<std::string> ausdruck;
  if (namen.size() > 2 && ton_kanaele_ >= 2) ausdruck = downmix_pan(namen);
  if (ausdruck && !ausdruck->empty()) {
    try {
      mischer_ = std::make_unique<Mischer>(*ausdruck, fmt_, enc_->sample_rate, erster);
      return;
    } catch (...) {
      mischer_.reset();  // the resampler does the job less carefully, but does it
    }
  }
  intern::pruefen(swr_alloc_set_opts2(&innen_->swr, &enc_->ch_layout, enc_->sample_fmt, enc_->sample_rate,
                                      const_cast<AVChannelLayout*>(&erster->ch_layout), static_cast<AVSampleFormat>(erster->format),
                                      erster->sample_rate, 0, nullptr),
                  "resampler");
  intern::pruefen(swr_init(innen_->swr), "resampler");
}

void TonPfad::senden(AVFrame* frame) {
  if (frame) {
    frame->pts = naechster_pts_;
    frame->time_base = enc_->time_base;
    naechster_pts_ += frame->nb_samples;
  }
  intern::pruefen(avcodec_send_frame(enc_, frame), "encode audio");
  pakete_schreiben(aus_, strom_, enc_);
}

// Fixed-frame encoders (AAC 1024, Opus 960, MP3 1152) get exactly their
// frame size; the run's samples keep their order whatever the stages gave.
void TonPfad::einreihen(const AVFrame* frame) {
  if (frame->nb_samples <= 0) return;
  if (!innen_->fifo) {
    auto kopie = intern::neuer_frame();
    intern::pruefen(av_frame_ref(kopie.get(), frame), "audio frame");
    senden(kopie.get());
    return;
  }
  intern::pruefen(av_audio_fifo_write(innen_->fifo, reinterpret_cast<void**>(frame->extended_data), frame->nb_samples),
                  "audio fifo");
  while (av_audio_fifo_size(innen_->fifo) >= enc_->frame_size) {
    auto f = intern::neuer_frame();
    f->format = enc_->sample_fmt;
    f->sample_rate = enc_->sample_rate;
    f->nb_samples = enc_->frame_size;
    intern::pruefen(av_channel_layout_copy(&f->ch_layout, &enc_->ch_layout), "layout");
    intern::pruefen(av_frame_get_buffer(f.get(), 0), "audio frame");
    av_audio_fifo_read(innen_->fifo, reinterpret_cast<void**>(f->extended_data), enc_->frame_size);
    senden(f.get());
  }
}

void TonPfad::ton_kodieren(AVFrame* frame) {
  // A source that names no layout (some WAV files) gets the usual one of
  // its channel count, so the stages can tell the channels apart.
  if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    const int n = frame->ch_layout.nb_channels;
    av_channel_layout_uninit(&frame->ch_layout);
    av_channel_layout_default(&frame->ch_layout, n);
  }
  if (!mischer_ && !innen_->swr) stufe_waehlen(frame);
  if (mischer_) {
    frame->pts = gesendet_;
    frame->time_base = AVRational{1, frame->sample_rate};
    gesendet_ += frame->nb_samples;
    for (auto& teil : (*mischer_)(frame)) {
      teil->pts = AV_NOPTS_VALUE;
      einreihen(teil.get());
    }
    return;
  }
  frame->pts = AV_NOPTS_VALUE;
  auto aus = intern::neuer_frame();
  aus->format = enc_->sample_fmt;
  aus->sample_rate = enc_->sample_rate;
  intern::pruefen(av_channel_layout_copy(&aus->ch_layout, &enc_->ch_layout), "layout");
  intern::pruefen(swr_convert_frame(innen_->swr, aus.get(), frame), "resample");
  einreihen(aus.get());
}

void TonPfad::stille(double sekunden) {
  auto rest = static_cast<std::int64_t>(std::nearbyint(sekunden * enc_->sample_rate));
  while (rest > 0) {
    const int n = static_cast<int>(std::min<std::int64_t>(rest, 1024));
    auto f = intern::neuer_frame();
    f->format = enc_->sample_fmt;
    f->sample_rate = enc_->sample_rate;
    f->nb_samples = n;
    intern::pruefen(av_channel_layout_copy(&f->ch_layout, &enc_->ch_layout), "layout");
    intern::pruefen(av_frame_get_buffer(f.get(), 0), "silence");
    const int ebenen = av_sample_fmt_is_planar(enc_->sample_fmt) ? enc_->ch_layout.nb_channels : 1;
    for (int i = 0; i < ebenen; ++i) std::memset(f->extended_data[i], 0, static_cast<std::size_t>(f->linesize[0]));
    einreihen(f.get());
    rest -= n;
  }
}

void TonPfad::leeren() {
  if (mischer_) {
    for (auto& teil : mischer_->ende()) einreihen(teil.get());
  } else if (innen_->swr) {
    while (true) {
      auto aus = intern::neuer_frame();
      aus->format = enc_->sample_fmt;
      aus->sample_rate = enc_->sample_rate;
      intern::pruefen(av_channel_layout_copy(&aus->ch_layout, &enc_->ch_layout), "layout");
      intern::pruefen(swr_convert_frame(innen_->swr, aus.get(), nullptr), "resample");
      if (aus->nb_samples <= 0) break;
      einreihen(aus.get());
    }
  }
  if (innen_->fifo && av_audio_fifo_size(innen_->fifo) > 0) {
    // The last, shorter frame; an encoder that refuses one gets it padded.
    const int n = av_audio_fifo_size(innen_->fifo);
    const bool kurz_ok = enc_->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
    auto f = intern::neuer_frame();
    f->format = enc_->sample_fmt;
    f->sample_rate = enc_->sample_rate;
    f->nb_samples = kurz_ok ? n : enc_->frame_size;
    intern::pruefen(av_channel_layout_copy(&f->ch_layout, &enc_->ch_layout), "layout");
    intern::pruefen(av_frame_get_buffer(f.get(), 0), "audio frame");
    av_samples_set_silence(f->extended_data, 0, f->nb_samples, enc_->ch_layout.nb_channels, enc_->sample_fmt);
    av_audio_fifo_read(innen_->fifo, reinterpret_cast<void**>(f->extended_data), n);
    senden(f.get());
  }
  senden(nullptr);
}

}  // namespace quorvel::konverter::medien
