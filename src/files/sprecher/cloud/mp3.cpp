// The cloud upload's MP3, encoded in memory with FFmpeg: nothing of the
// recording is written to disk on its way out.

#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include "files/sprecher/cloud/lauf.h"

namespace quorvel::sprecher::cloud {

namespace {

constexpr int RATE = 16000;
// The encoder gets the audio in blocks of 30 s, never as one frame.
constexpr std::size_t BLOCK = 480000;
constexpr int AVIO_PUFFER = 65536;

void pruefe(int r, const char* schritt) {
  if (r >= 0) return;
  if (r == AVERROR(ENOMEM)) throw std::bad_alloc();
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(r, text, sizeof text);
  throw std::runtime_error(std::string("mp3 ") + schritt + ": " + text);
}

template <class T>
T* da(T* p) {
  if (!p) throw std::bad_alloc();
  return p;
}

struct Speicher {
  std::string daten;
  std::size_t pos = 0;
};

int schreiben(void* opaque, uint8_t* buf, int n) {
  auto* s = static_cast<Speicher*>(opaque);
  try {
    const std::size_t ende = s->pos + static_cast<std::size_t>(n);
    if (ende > s->daten.size()) s->daten.resize(ende);
    std::memcpy(s->daten.data() + s->pos, buf, static_cast<std::size_t>(n));
    s->pos = ende;
    return n;
  } catch (...) {
    return AVERROR(ENOMEM);
  }
}

// Seekable, so the muxer can go back and fill in its header at the end.
int64_t suchen(void* opaque, int64_t offset, int woher) {
  auto* s = static_cast<Speicher*>(opaque);
  const auto groesse = static_cast<int64_t>(s->daten.size());
  int64_t ziel = 0;
  switch (woher & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return groesse;
    case SEEK_SET: ziel = offset; break;
    case SEEK_CUR: ziel = static_cast<int64_t>(s->pos) + offset; break;
    case SEEK_END: ziel = groesse + offset; break;
    default: return AVERROR(EINVAL);
  }
  if (ziel < 0) return AVERROR(EINVAL);
  s->pos = static_cast<std::size_t>(ziel);
  return ziel;
}

struct Kodierer {
  Speicher speicher;
  AVFormatContext* oc = nullptr;
  AVIOContext* io = nullptr;
  AVCodecContext* enc = nullptr;
  SwrContext* swr = nullptr;
  AVAudioFifo* fifo = nullptr;
  AVFrame* rahmen = nullptr;
  AVPacket* paket = nullptr;
  AVStream* strom = nullptr;
  int64_t pts = 0;

  ~Kodierer() {
    av_packet_free(&paket);
    av_frame_free(&rahmen);
    if (fifo) av_audio_fifo_free(fifo);
    swr_free(&swr);
    avcodec_free_context(&enc);
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
    avformat_free_context(oc);
  }

  void oeffnen() {
    pruefe(avformat_alloc_output_context2(&oc, nullptr, "mp3", nullptr), "container");
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP3);
    if (!codec) throw std::runtime_error("mp3: no encoder");
    enc = da(avcodec_alloc_context3(codec));
    enc->sample_rate = RATE;
    enc->bit_rate = BITRATE;
    enc->time_base = AVRational{1, RATE};
    av_channel_layout_default(&enc->ch_layout, 1);
    enc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    if (oc->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    pruefe(avcodec_open2(enc, codec, nullptr), "encoder");
    strom = da(avformat_new_stream(oc, nullptr));
    pruefe(avcodec_parameters_from_context(strom->codecpar, enc), "stream");
    strom->time_base = enc->time_base;
    auto* puffer = static_cast<unsigned char*>(da(av_malloc(AVIO_PUFFER)));
    io = avio_alloc_context(puffer, AVIO_PUFFER, 1, &speicher, nullptr, &schreiben, &suchen);
    if (!io) {
      av_free(puffer);
      throw std::bad_alloc();
    }
    oc->pb = io;
    oc->flags |= AVFMT_FLAG_CUSTOM_IO;
    pruefe(avformat_write_header(oc, nullptr), "header");

    AVChannelLayout mono;
    av_channel_layout_default(&mono, 1);
    pruefe(swr_alloc_set_opts2(&swr, &enc->ch_layout, enc->sample_fmt, RATE, &mono, AV_SAMPLE_FMT_FLT, RATE, 0,
                               nullptr),
           "resampler");
    pruefe(swr_init(swr), "resampler");
    const int rahmen_gross = enc->frame_size > 0 ? enc->frame_size : 1152;
    fifo = da(av_audio_fifo_alloc(enc->sample_fmt, 1, rahmen_gross * 4));
    rahmen = da(av_frame_alloc());
    paket = da(av_packet_alloc());
  }

  void abholen() {
    for (;;) {
      const int r = avcodec_receive_packet(enc, paket);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
      pruefe(r, "encode");
      av_packet_rescale_ts(paket, enc->time_base, strom->time_base);
      paket->stream_index = strom->index;
      pruefe(av_write_frame(oc, paket), "write");
      av_packet_unref(paket);
    }
  }

  void rahmen_senden(int n) {
    av_frame_unref(rahmen);
    rahmen->nb_samples = n;
    rahmen->format = enc->sample_fmt;
    rahmen->sample_rate = RATE;
    pruefe(av_channel_layout_copy(&rahmen->ch_layout, &enc->ch_layout), "frame");
    pruefe(av_frame_get_buffer(rahmen, 0), "frame");
    if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(rahmen->data), n) < n)
      throw std::runtime_error("mp3 fifo: short read");
    rahmen->pts = pts;
    pts += n;
    pruefe(avcodec_send_frame(enc, rahmen), "encode");
    abholen();
  }

  void block(const float* daten, int n) {
    uint8_t** ebenen = nullptr;
    int ausgabe = swr_get_out_samples(swr, n);
    pruefe(ausgabe, "resampler");
    pruefe(av_samples_alloc_array_and_samples(&ebenen, nullptr, 1, std::max(ausgabe, 1), enc->sample_fmt, 0),
           "buffer");
    std::unique_ptr<uint8_t*, void (*)(uint8_t**)> halter(ebenen, [](uint8_t** e) {
      av_freep(&e[0]);
      av_freep(&e);
    });
    const auto* ein = reinterpret_cast<const uint8_t*>(daten);
    const int m = swr_convert(swr, ebenen, ausgabe, daten ? &ein : nullptr, daten ? n : 0);
    pruefe(m, "resampler");
    if (m > 0 && av_audio_fifo_write(fifo, reinterpret_cast<void**>(ebenen), m) < m) throw std::bad_alloc();
    const int rahmen_gross = enc->frame_size > 0 ? enc->frame_size : av_audio_fifo_size(fifo);
    while (rahmen_gross > 0 && av_audio_fifo_size(fifo) >= rahmen_gross) rahmen_senden(rahmen_gross);
  }

  void ende() {
    block(nullptr, 0);
    if (const int rest = av_audio_fifo_size(fifo); rest > 0) {
      // The last frame may be short only where the encoder allows it;
      // otherwise it is filled up with silence.
      if (!(enc->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) && enc->frame_size > rest) {
        uint8_t** stille = nullptr;
        const int fehlt = enc->frame_size - rest;
        pruefe(av_samples_alloc_array_and_samples(&stille, nullptr, 1, fehlt, enc->sample_fmt, 0), "buffer");
        av_samples_set_silence(stille, 0, fehlt, 1, enc->sample_fmt);
        const int w = av_audio_fifo_write(fifo, reinterpret_cast<void**>(stille), fehlt);
        av_freep(&stille[0]);
        av_freep(&stille);
        if (w < fehlt) throw std::bad_alloc();
      }
      rahmen_senden(av_audio_fifo_size(fifo));
    }
    pruefe(avcodec_send_frame(enc, nullptr), "flush");
    abholen();
    pruefe(av_write_trailer(oc), "trailer");
    avio_flush(io);
  }
};

}  // namespace

std::string _mp3(std::span<const float> samples) {
  Kodierer k;
  k.oeffnen();
  for (std::size_t von = 0; von < samples.size(); von += BLOCK) {
    const std::size_t n = std::min(BLOCK, samples.size() - von);
    k.block(samples.data() + von, static_cast<int>(n));
  }
  k.ende();
  return std::move(k.speicher.daten);
}

}  // namespace quorvel::sprecher::cloud
