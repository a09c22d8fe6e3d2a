// libavutil is loaded on its first use, not with the program: the
// resampler needs its two transform functions, and the library brings some
// ten video-acceleration libraries of its own whose symbol lookups sat
// between process start and the splash. Without the library a transform
// cannot be set up (ENOSYS), as libavutil answers a missing transform.
extern "C" {
#include <libavutil/error.h>
#include <libavutil/tx.h>
}

#include <cerrno>

#include "platform/nachladen.h"

namespace {

constexpr const char* LIBAVUTIL = "libavutil.so.57";

}  // namespace

extern "C" {

int av_tx_init(AVTXContext** ctx, av_tx_fn* tx, enum AVTXType art, int invers, int laenge, const void* faktor,
               uint64_t flags) {
  QUORVEL_NACHGELADEN(LIBAVUTIL, av_tx_init);
  return echt ? echt(ctx, tx, art, invers, laenge, faktor, flags) : AVERROR(ENOSYS);
}

void av_tx_uninit(AVTXContext** ctx) {
  QUORVEL_NACHGELADEN(LIBAVUTIL, av_tx_uninit);
  if (echt) echt(ctx);
}

}  // extern "C"
