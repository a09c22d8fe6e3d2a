#pragma once

extern "C" {
#include <libavutil/tx.h>
}

#include <cstddef>
#include <stdexcept>

namespace quorvel::dsp {

// One real transform of FFmpeg's av_tx, freed with its owner. A context is
// not shared between threads: each user makes its own.
class Rdft {
 public:
  Rdft(std::size_t n, bool invers) {
    const double scale = invers ? 1.0 / static_cast<double>(n) : 1.0;
    if (av_tx_init(&ctx_, &fn_, AV_TX_DOUBLE_RDFT, invers ? 1 : 0, static_cast<int>(n), &scale,
                   AV_TX_UNALIGNED) < 0) {
      throw std::runtime_error("FFT nicht verfuegbar");
    }
  }
  ~Rdft() { av_tx_uninit(&ctx_); }
  Rdft(const Rdft&) = delete;
  Rdft& operator=(const Rdft&) = delete;
  void operator()(void* out, void* in, std::ptrdiff_t stride) { fn_(ctx_, out, in, stride); }

 private:
  AVTXContext* ctx_ = nullptr;
  av_tx_fn fn_ = nullptr;
};

// X *= H bin by bin: a convolution's step between the two transforms.
inline void spektrum_mal(AVComplexDouble* X, const AVComplexDouble* H, std::size_t bins) {
  for (std::size_t b = 0; b < bins; ++b) {
    const double re = X[b].re * H[b].re - X[b].im * H[b].im;
    const double im = X[b].re * H[b].im + X[b].im * H[b].re;
    X[b] = {re, im};
  }
}

}  // namespace quorvel::dsp
