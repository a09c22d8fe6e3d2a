#include "core/tonlesen/tonlesen.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <new>

#include "core/tonlesen/wandler.h"

namespace quorvel::tonlesen {

namespace {

std::string beschreibung(int averror) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(averror, text, sizeof text);
  return text;
}

template <class T>
T* da(T* p) {
  if (!p) throw std::bad_alloc();
  return p;
}

struct Datei {
  AVFormatContext* fc = nullptr;
  AVCodecContext* dec = nullptr;
  AVPacket* paket = nullptr;
  AVFrame* rahmen = nullptr;
  ~Datei() {
    av_frame_free(&rahmen);
    av_packet_free(&paket);
    avcodec_free_context(&dec);
    avformat_close_input(&fc);
  }
};

// The first audio stream in container order, and what the container says
// of it; Fehler kein_ton without one.
int strom_waehlen(const AVFormatContext& fc, Kopf& kopf) {
  int strom = -1;
  for (unsigned i = 0; i < fc.nb_streams; ++i) {
    const auto typ = fc.streams[i]->codecpar->codec_type;
    if (typ == AVMEDIA_TYPE_VIDEO) kopf.hat_video = true;
    if (typ == AVMEDIA_TYPE_AUDIO && strom < 0) strom = static_cast<int>(i);
  }
  if (strom < 0) throw Fehler(Schritt::kein_ton, AVERROR_STREAM_NOT_FOUND);
  const AVStream& st = *fc.streams[strom];
  if (fc.duration != AV_NOPTS_VALUE) kopf.dauer_us = fc.duration;
  if (st.duration != AV_NOPTS_VALUE && st.duration > 0 && st.time_base.den) {
    kopf.strom_dauer_s = static_cast<double>(st.duration) * av_q2d(st.time_base);
  }
  return strom;
}

void decoder_oeffnen(Datei& d, const AVStream& st) {
  const AVCodec* codec = avcodec_find_decoder(st.codecpar->codec_id);
  if (!codec) throw Fehler(Schritt::kein_decoder, AVERROR_DECODER_NOT_FOUND);
  d.dec = da(avcodec_alloc_context3(codec));
  if (const int r = avcodec_parameters_to_context(d.dec, st.codecpar); r < 0) throw Fehler(Schritt::parameter, r);
  d.dec->pkt_timebase = st.time_base;
  if (const int r = avcodec_open2(d.dec, codec, nullptr); r < 0) throw Fehler(Schritt::decoder_oeffnen, r);
}

// Every frame the decoder has ready, each between the sink's two calls.
void abholen(Datei& d, const AVStream& st, Wandler& wandler, Senke& senke) {
  for (;;) {
    const int r = avcodec_receive_frame(d.dec, d.rahmen);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
    if (r < 0) throw Fehler(Schritt::empfangen, r);
    senke.vor_rahmen();
    wandler.rahmen(*d.rahmen);
    const double zeit = d.rahmen->best_effort_timestamp != AV_NOPTS_VALUE
                            ? static_cast<double>(d.rahmen->best_effort_timestamp) * av_q2d(st.time_base)
                            : -1.0;
    av_frame_unref(d.rahmen);
    senke.nach_rahmen(zeit);
  }
}

}  // namespace

Fehler::Fehler(Schritt s, int e) : std::runtime_error(beschreibung(e)), schritt(s), averror(e), ursache(what()) {}

void lies(const std::filesystem::path& pfad, Form form, Senke& senke) {
  Datei d;
  if (const int r = avformat_open_input(&d.fc, pfad.c_str(), nullptr, nullptr); r < 0) {
    throw Fehler(Schritt::oeffnen, r);
  }
  if (const int r = avformat_find_stream_info(d.fc, nullptr); r < 0) throw Fehler(Schritt::streams, r);
  Kopf kopf;
  const int strom = strom_waehlen(*d.fc, kopf);
  senke.kopf(kopf);
  const AVStream& st = *d.fc->streams[strom];
  decoder_oeffnen(d, st);
  d.paket = da(av_packet_alloc());
  d.rahmen = da(av_frame_alloc());

  Wandler wandler(form, senke);
  for (;;) {
    const int r = av_read_frame(d.fc, d.paket);
    if (r == AVERROR_EOF) break;
    if (r < 0) throw Fehler(Schritt::lesen, r);
    if (d.paket->stream_index != strom) {
      av_packet_unref(d.paket);
      continue;
    }
    const int s = avcodec_send_packet(d.dec, d.paket);
    av_packet_unref(d.paket);
    if (s < 0 && s != AVERROR(EAGAIN)) throw Fehler(Schritt::senden, s);
    abholen(d, st, wandler, senke);
  }
  if (const int s = avcodec_send_packet(d.dec, nullptr); s < 0) throw Fehler(Schritt::senden, s);
  abholen(d, st, wandler, senke);
  wandler.nachlauf();
}

}  // namespace quorvel::tonlesen
