#include "files/konverter/medien/drehung.h"

#include "files/konverter/medien/medien.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::konverter::medien {
namespace {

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
  intern::CodecPtr dek(avcodec_alloc_context3(codec));
  if (!dek || avcodec_parameters_to_context(dek.get(), s->codecpar) < 0) return std::nan("");
  if (avcodec_open2(dek.get(), codec, nullptr) < 0) return std::nan("");
  auto paket = intern::neues_paket();
  auto rahmen = intern::neuer_frame();
  bool ende = false;
  while (true) {
    if (!ende) {
      const int r = av_read_frame(ctx, paket.get());
      if (r < 0) {
        ende = true;
        avcodec_send_packet(dek.get(), nullptr);
      } else {
        if (paket->stream_index == index) avcodec_send_packet(dek.get(), paket.get());
        av_packet_unref(paket.get());
      }
    }
    const int r = avcodec_receive_frame(dek.get(), rahmen.get());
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

int drehung_aus_grad(std::optional<double> grad) noexcept { return grad ? drehung_runden(*grad) : 0; }

int drehung_lesen(const std::filesystem::path& pfad) noexcept {
  try {
    intern::Eingang ein;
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

erkennung::Erkannt angezeigt(const erkennung::Erkannt& e, int grad) {
  if (e.masse_gedreht) return e;
  if ((grad == 90 || grad == 270) && e.breite.value_or(0) != 0 && e.hoehe.value_or(0) != 0) {
    erkennung::Erkannt kopie = e;
    std::swap(kopie.breite, kopie.hoehe);
    return kopie;
  }
  return e;
}

struct Dreher::Graph {
  AVFilterGraph* g = nullptr;
  AVFilterContext* quelle = nullptr;
  AVFilterContext* senke = nullptr;
  int breite = 0, hoehe = 0, format = -1;
  ~Graph() { avfilter_graph_free(&g); }
};

Dreher::Dreher(int grad) : grad_(grad) {}
Dreher::~Dreher() = default;

void Dreher::bauen(const AVFrame* v) {
  struct Glied {
    const char* name;
    const char* arg;
  };
  std::vector<Glied> kette;
  if (grad_ == 90) kette = {{"transpose", "cclock"}};
  else if (grad_ == 270) kette = {{"transpose", "clock"}};
  else if (grad_ == 180) kette = {{"hflip", nullptr}, {"vflip", nullptr}};
  else intern::werfen(AVERROR(EINVAL), "rotation angle");
  auto graph = std::make_unique<Graph>();
  graph->g = avfilter_graph_alloc();
  if (!graph->g) throw std::bad_alloc();
  const AVRational tb = v->time_base.den ? v->time_base : AVRational{1, 25};
  const std::string args = "video_size=" + std::to_string(v->width) + "x" + std::to_string(v->height) +
                           ":pix_fmt=" + std::to_string(v->format) + ":time_base=" + std::to_string(tb.num) + "/" +
                           std::to_string(tb.den) + ":pixel_aspect=1/1";
  intern::pruefen(avfilter_graph_create_filter(&graph->quelle, avfilter_get_by_name("buffer"), "ein", args.c_str(),
                                               nullptr, graph->g),
                  "rotation source");
  AVFilterContext* vorher = graph->quelle;
  int n = 0;
  for (const auto& glied : kette) {
    AVFilterContext* f = nullptr;
    const std::string name = "f" + std::to_string(n++);
    intern::pruefen(avfilter_graph_create_filter(&f, avfilter_get_by_name(glied.name), name.c_str(), glied.arg,
                                                 nullptr, graph->g),
                    "rotation filter");
    intern::pruefen(avfilter_link(vorher, 0, f, 0), "rotation link");
    vorher = f;
  }
  intern::pruefen(avfilter_graph_create_filter(&graph->senke, avfilter_get_by_name("buffersink"), "aus", nullptr,
                                               nullptr, graph->g),
                  "rotation sink");
  intern::pruefen(avfilter_link(vorher, 0, graph->senke, 0), "rotation link");
  intern::pruefen(avfilter_graph_config(graph->g, nullptr), "rotation graph");
  graph->breite = v->width;
  graph->hoehe = v->height;
  graph->format = v->format;
  graph_ = std::move(graph);
}

intern::FramePtr Dreher::operator()(intern::FramePtr frame) {
  if (grad_ == 0) return frame;
  if (!graph_) bauen(frame.get());
  // The buffer source would pass a changed frame on with a warning only, and
  // the filters would then read past the frame they were built for.
  if (frame->width != graph_->breite || frame->height != graph_->hoehe || frame->format != graph_->format)
    intern::werfen(AVERROR(EINVAL), "rotation frame changed");
  const std::int64_t pts = frame->pts;
  const AVRational tb = frame->time_base;
  intern::pruefen(av_buffersrc_add_frame_flags(graph_->quelle, frame.get(), AV_BUFFERSRC_FLAG_KEEP_REF),
                  "rotation push");
  auto aus = intern::neuer_frame();
  intern::pruefen(av_buffersink_get_frame(graph_->senke, aus.get()), "rotation pull");
  aus->pts = pts;
  aus->time_base = tb;
  return aus;
}

}  // namespace quorvel::konverter::medien
