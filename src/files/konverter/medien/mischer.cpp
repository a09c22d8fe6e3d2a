#include "files/konverter/medien/mischer.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <new>
#include <string_view>

namespace quorvel::konverter::medien {
namespace {

struct Anteil {
  const char* links;
  const char* rechts;
};

std::optional<Anteil> anteil(std::string_view n) {
  for (std::string_view k : {"FL", "FLC", "TFL", "WL"}) {
    if (n == k) return Anteil{n == "FL" ? "1.0" : "0.5", nullptr};
  }
  for (std::string_view k : {"FR", "FRC", "TFR", "WR"}) {
    if (n == k) return Anteil{nullptr, n == "FR" ? "1.0" : "0.5"};
  }
  if (n == "FC") return Anteil{"0.707", "0.707"};
  for (std::string_view k : {"BL", "SL", "TBL", "SDL", "TSL"}) {
    if (n == k) return Anteil{"0.5", nullptr};
  }
  for (std::string_view k : {"BR", "SR", "TBR", "SDR", "TSR"}) {
    if (n == k) return Anteil{nullptr, "0.5"};
  }
  for (std::string_view k : {"BC", "TC", "TFC", "TBC"}) {
    if (n == k) return Anteil{"0.35", "0.35"};
  }
  return std::nullopt;
}

void anhaengen(std::string& seite, const char* gain, const std::string& name) {
  if (!seite.empty()) seite += '+';
  seite += std::string(gain) + "*" + name;
}

}  // namespace

std::optional<std::string> downmix_pan(const std::vector<std::string>& namen) {
  if (namen.size() <= 2) return std::nullopt;
  std::string links, rechts;
  for (const auto& n : namen) {
    const auto a = anteil(n);
    if (!a) continue;
    if (a->links) anhaengen(links, a->links, n);
    if (a->rechts) anhaengen(rechts, a->rechts, n);
  }
  if (links.empty() || rechts.empty()) return std::nullopt;
  return "stereo|FL=" + links + "|FR=" + rechts;
}

std::vector<std::string> kanalnamen(const AVChannelLayout& layout) {
  std::vector<std::string> namen;
  for (int i = 0; i < layout.nb_channels; ++i) {
    char name[32];
    const auto kanal = av_channel_layout_channel_from_index(&layout, static_cast<unsigned>(i));
    if (av_channel_name(name, sizeof name, kanal) < 0) name[0] = '\0';
    namen.emplace_back(name);
  }
  return namen;
}

struct Mischer::Graph {
  AVFilterGraph* g = nullptr;
  AVFilterContext* quelle = nullptr;
  AVFilterContext* senke = nullptr;
  ~Graph() { avfilter_graph_free(&g); }
};

Mischer::Mischer(const std::string& ausdruck, const std::string& fmt, int rate, const AVFrame* v)
    : g_(std::make_unique<Graph>()) {
  g_->g = avfilter_graph_alloc();
  if (!g_->g) throw std::bad_alloc();
  char layout[128];
  intern::pruefen(av_channel_layout_describe(&v->ch_layout, layout, sizeof layout), "layout");
  const char* sfmt = av_get_sample_fmt_name(static_cast<AVSampleFormat>(v->format));
  const std::string args = "sample_rate=" + std::to_string(v->sample_rate) + ":sample_fmt=" + (sfmt ? sfmt : "") +
                           ":channel_layout=" + layout + ":time_base=1/" + std::to_string(v->sample_rate);
  auto filter = [&](AVFilterContext** ctx, const char* typ, const char* name, const char* arg) {
    intern::pruefen(avfilter_graph_create_filter(ctx, avfilter_get_by_name(typ), name, arg, nullptr, g_->g),
                    "mix filter");
  };
  AVFilterContext *pan = nullptr, *limiter = nullptr, *format = nullptr;
  filter(&g_->quelle, "abuffer", "ein", args.c_str());
  filter(&pan, "pan", "pan", ausdruck.c_str());
  // FFmpeg 5.1's limiter raises its output by 1/limit unless told not to,
  // which would lift every channel above the gains of the matrix.
  filter(&limiter, "alimiter", "limit", "limit=0.97:level=0");
  const std::string fa = "sample_fmts=" + fmt + ":sample_rates=" + std::to_string(rate) + ":channel_layouts=stereo";
  filter(&format, "aformat", "format", fa.c_str());
  filter(&g_->senke, "abuffersink", "aus", nullptr);
  AVFilterContext* kette[] = {g_->quelle, pan, limiter, format, g_->senke};
  for (int i = 0; i + 1 < 5; ++i) intern::pruefen(avfilter_link(kette[i], 0, kette[i + 1], 0), "mix link");
  intern::pruefen(avfilter_graph_config(g_->g, nullptr), "mix graph");
}

Mischer::~Mischer() = default;

std::vector<intern::FramePtr> Mischer::operator()(AVFrame* frame) {
  intern::pruefen(av_buffersrc_add_frame_flags(g_->quelle, frame, AV_BUFFERSRC_FLAG_KEEP_REF), "mix push");
  return leeren();
}

std::vector<intern::FramePtr> Mischer::ende() {
  intern::pruefen(av_buffersrc_add_frame_flags(g_->quelle, nullptr, 0), "mix end");
  return leeren();
}

std::vector<intern::FramePtr> Mischer::leeren() {
  std::vector<intern::FramePtr> aus;
  while (true) {
    auto f = intern::neuer_frame();
    const int r = av_buffersink_get_frame(g_->senke, f.get());
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return aus;
    intern::pruefen(r, "mix pull");
    aus.push_back(std::move(f));
  }
}

}  // namespace quorvel::konverter::medien
