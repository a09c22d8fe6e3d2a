#include "files/konverter/medien/intern.h"
#include "files/konverter/medien/ton_pfad.h"
#include "files/konverter/ziele_tonwerk/dienste.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <cstring>
#include <new>
#include <stdexcept>

namespace quorvel::konverter::ziele_tonwerk {

namespace intern = medien::intern;

std::int64_t schreibe_strom(const fs::path& tmp, Sprachstrom& strom, int rate, const std::string& format,
                            const fehler::Abbruch& abbruch, int kanaele) {
  const bool m4a = format == "m4a";
  if (!m4a && format != "mp3") throw std::invalid_argument(format);
  const char* container = m4a ? "ipod" : "mp3";
  const AVCodec* codec = avcodec_find_encoder_by_name(m4a ? "aac" : "libmp3lame");
  if (!codec) throw WerkNichtBereit("paket_fehlt", m4a ? "aac" : "libmp3lame");
  intern::Ausgang aus;
  intern::pruefen(avformat_alloc_output_context2(&aus.ctx, nullptr, container, tmp.c_str()), "muxer");
  intern::pruefen(avio_open(&aus.ctx->pb, tmp.c_str(), AVIO_FLAG_WRITE), "open output", tmp);
  AVStream* s = avformat_new_stream(aus.ctx, nullptr);
  if (!s) throw std::bad_alloc();
  intern::CodecPtr enc(avcodec_alloc_context3(codec));
  if (!enc) throw std::bad_alloc();
  enc->sample_rate = 44100;
  av_channel_layout_default(&enc->ch_layout, kanaele >= 2 ? 2 : 1);
  enc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
  enc->bit_rate = m4a ? 96000 : 128000;
  enc->time_base = AVRational{1, 44100};
  if (aus.ctx->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  intern::pruefen(avcodec_open2(enc.get(), codec, nullptr), "open audio encoder");
  intern::pruefen(avcodec_parameters_from_context(s->codecpar, enc.get()), "audio parameters");
  s->time_base = enc->time_base;
  intern::Woerterbuch mux;
  if (m4a) av_dict_set(&mux.d, "movflags", "+faststart", 0);
  intern::pruefen(avformat_write_header(aus.ctx, &mux.d), "write header", tmp);
  aus.kopf = true;
  medien::TonPfad pfad(aus.ctx, s, enc.get(), kanaele);
  std::int64_t geschrieben = 0;
  while (true) {
    abbruch.pruefen();
    auto stueck = strom.naechstes();
    if (!stueck) break;
    if (stueck->empty()) continue;
    auto f = intern::neuer_frame();
    f->format = AV_SAMPLE_FMT_FLT;
    f->sample_rate = rate;
    f->nb_samples = static_cast<int>(stueck->size());
    av_channel_layout_default(&f->ch_layout, 1);
    intern::pruefen(av_frame_get_buffer(f.get(), 0), "audio frame");
    std::memcpy(f->data[0], stueck->data(), stueck->size() * sizeof(float));
    pfad.ton_kodieren(f.get());
    geschrieben += static_cast<std::int64_t>(stueck->size());
  }
  pfad.leeren();
  aus.schliessen();
  return geschrieben;
}

}  // namespace quorvel::konverter::ziele_tonwerk
