// libavfilter is loaded on its first use, not with the program: only the
// rotation and the mixing of a conversion build filter graphs, and the
// library brings some thirty libraries of its own (speech synthesis voices,
// Vulkan, LAPACK, rubberband...) that would otherwise stay mapped and
// resident for the whole run. The converter calls the functions it uses
// under their own names; each one here loads the library once and forwards
// to it. When it cannot be loaded, each answers the way libavfilter answers
// a failure (a null pointer, a negative error code).
#include <cerrno>
#include <cstdint>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/error.h>
}

#include "platform/nachladen.h"

#ifndef QUORVEL_LIBAVFILTER
#error "QUORVEL_LIBAVFILTER names the library file (set by the build)"
#endif

#define QUORVEL_AVFILTER(name) QUORVEL_NACHGELADEN(QUORVEL_LIBAVFILTER, name)

namespace {

constexpr int NICHT_GELADEN = AVERROR(ENOSYS);

}  // namespace

extern "C" {

AVFilterGraph* avfilter_graph_alloc(void) {
  QUORVEL_AVFILTER(avfilter_graph_alloc);
  return echt ? echt() : nullptr;
}

void avfilter_graph_free(AVFilterGraph** graph) {
  QUORVEL_AVFILTER(avfilter_graph_free);
  if (echt) echt(graph);
}

const AVFilter* avfilter_get_by_name(const char* name) {
  QUORVEL_AVFILTER(avfilter_get_by_name);
  return echt ? echt(name) : nullptr;
}

int avfilter_graph_create_filter(AVFilterContext** filt_ctx, const AVFilter* filt, const char* name,
                                 const char* args, void* opaque, AVFilterGraph* graph_ctx) {
  QUORVEL_AVFILTER(avfilter_graph_create_filter);
  return echt ? echt(filt_ctx, filt, name, args, opaque, graph_ctx) : NICHT_GELADEN;
}

int avfilter_link(AVFilterContext* src, unsigned srcpad, AVFilterContext* dst, unsigned dstpad) {
  QUORVEL_AVFILTER(avfilter_link);
  return echt ? echt(src, srcpad, dst, dstpad) : NICHT_GELADEN;
}

int avfilter_graph_config(AVFilterGraph* graphctx, void* log_ctx) {
  QUORVEL_AVFILTER(avfilter_graph_config);
  return echt ? echt(graphctx, log_ctx) : NICHT_GELADEN;
}

int av_buffersrc_add_frame_flags(AVFilterContext* buffer_src, AVFrame* frame, int flags) {
  QUORVEL_AVFILTER(av_buffersrc_add_frame_flags);
  return echt ? echt(buffer_src, frame, flags) : NICHT_GELADEN;
}

int av_buffersink_get_frame(AVFilterContext* ctx, AVFrame* frame) {
  QUORVEL_AVFILTER(av_buffersink_get_frame);
  return echt ? echt(ctx, frame) : NICHT_GELADEN;
}

}  // extern "C"
