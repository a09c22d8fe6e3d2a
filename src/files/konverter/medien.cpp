#include "files/konverter/medien.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <cmath>
#include <cstring>
#include <memory>

namespace quorvel::konverter::medien {
namespace {

struct Eingang {
  AVFormatContext* ctx = nullptr;
  ~Eingang() { avformat_close_input(&ctx); }
};

struct Dekoder {
  AVCodecContext* ctx = nullptr;
  ~Dekoder() { avcodec_free_context(&ctx); }
};

double winkel_aus(const std::uint8_t* matrix) {
  if (!matrix) return std::nan("");
  // av_display_rotation_get answers clockwise degrees negated: counter-clockwise.
  return av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
}

const std::uint8_t* stream_matrix(const AVStream* s) {
  return av_stream_get_side_data(s, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
}

double erster_rahmen(AVFormatContext* ctx, int index) {
  const AVStream* s = ctx->streams[index];
  const AVCodec* codec = avcodec_find_decoder(s->codecpar->codec_id);
  if (!codec) return std::nan("");
  Dekoder dek;
  dek.ctx = avcodec_alloc_context3(codec);
  if (!dek.ctx || avcodec_parameters_to_context(dek.ctx, s->codecpar) < 0) return std::nan("");
  if (avcodec_open2(dek.ctx, codec, nullptr) < 0) return std::nan("");
  std::unique_ptr<AVPacket, void (*)(AVPacket*)> paket(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
  std::unique_ptr<AVFrame, void (*)(AVFrame*)> rahmen(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
  if (!paket || !rahmen) return std::nan("");
  bool ende = false;
  while (true) {
    if (!ende) {
      const int r = av_read_frame(ctx, paket.get());
      if (r < 0) {
        ende = true;
        avcodec_send_packet(dek.ctx, nullptr);
      } else {
        if (paket->stream_index == index) avcodec_send_packet(dek.ctx, paket.get());
        av_packet_unref(paket.get());
      }
    }
    const int r = avcodec_receive_frame(dek.ctx, rahmen.get());
    if (r == 0) {
      const AVFrameSideData* sd = av_frame_get_side_data(rahmen.get(), AV_FRAME_DATA_DISPLAYMATRIX);
      return sd ? winkel_aus(sd->data) : winkel_aus(stream_matrix(s));
    }
    if (r != AVERROR(EAGAIN) || ende) return std::nan("");
  }
}

}  // namespace

int drehung_runden(double grad) noexcept {
  if (!std::isfinite(grad)) return 0;
  const double n = std::nearbyint(grad / 90.0);
  if (std::fabs(grad - n * 90.0) > 1.5) return 0;
  const long wert = static_cast<long>(n) * 90 % 360;
  return static_cast<int>(wert < 0 ? wert + 360 : wert);
}

bool ist_titelbild(const AVStream* stream) noexcept {
  if (!stream) return false;
  if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) return true;
  const AVCodecDescriptor* d = avcodec_descriptor_get(stream->codecpar->codec_id);
  const char* name = d ? d->name : "";
  const bool standbild = std::strcmp(name, "mjpeg") == 0 || std::strcmp(name, "png") == 0 || std::strcmp(name, "bmp") == 0;
  const std::int64_t rahmen = stream->nb_frames > 0 ? stream->nb_frames : 0;
  const bool ohne_rate = stream->avg_frame_rate.num == 0 || stream->avg_frame_rate.den == 0;
  return standbild && rahmen <= 1 && ohne_rate;
}

int drehung_lesen(const std::filesystem::path& pfad) noexcept {
  try {
    Eingang ein;
    if (avformat_open_input(&ein.ctx, pfad.c_str(), nullptr, nullptr) < 0) return 0;
    if (avformat_find_stream_info(ein.ctx, nullptr) < 0) return 0;
    for (unsigned i = 0; i < ein.ctx->nb_streams; ++i) {
      const AVStream* s = ein.ctx->streams[i];
      if (s->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || ist_titelbild(s)) continue;
      return drehung_runden(erster_rahmen(ein.ctx, static_cast<int>(i)));
    }
  } catch (...) {
  }
  return 0;
}

}  // namespace quorvel::konverter::medien
