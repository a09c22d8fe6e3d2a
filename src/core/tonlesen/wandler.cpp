#include "core/tonlesen/wandler.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <utility>

namespace quorvel::tonlesen {

namespace {

// A layout that is let go however the set-up ends.
struct Lage {
  AVChannelLayout l{};
  ~Lage() { av_channel_layout_uninit(&l); }
};

}  // namespace

Wandler::~Wandler() {
  swr_free(&swr_);
  av_channel_layout_uninit(&lage_);
}

void Wandler::rahmen(const AVFrame& ein) {
  einrichten(ein);
  wandeln(ein.extended_data, ein.nb_samples);
}

void Wandler::nachlauf() {
  if (!swr_) return;
  while (wandeln(nullptr, 0) > 0) {
  }
}

void Wandler::einrichten(const AVFrame& ein) {
  Lage neu;
  // A frame without a layout gets the default one of its channel count.
  if (ein.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || ein.ch_layout.nb_channels <= 0) {
    av_channel_layout_default(&neu.l, std::max(1, ein.ch_layout.nb_channels));
  } else if (const int r = av_channel_layout_copy(&neu.l, &ein.ch_layout); r < 0) {
    throw Fehler(Schritt::layout, r);
  }
  if (swr_ && format_ == ein.format && rate_ == ein.sample_rate && av_channel_layout_compare(&lage_, &neu.l) == 0) {
    return;
  }
  // The old resampler's tail belongs before the new format's first sample.
  nachlauf();
  swr_free(&swr_);
  std::swap(lage_, neu.l);
  format_ = ein.format;
  rate_ = ein.sample_rate;
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  const AVSampleFormat aus = form_ == Form::flt ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16;
  if (const int r = swr_alloc_set_opts2(&swr_, &mono, aus, RATE, &lage_, static_cast<AVSampleFormat>(format_),
                                        rate_, 0, nullptr);
      r < 0) {
    throw Fehler(Schritt::wandler, r);
  }
  if (const int r = swr_init(swr_); r < 0) throw Fehler(Schritt::wandler, r);
}

// One call of the resampler; the samples it gives go to the sink as they
// are, and the sink hears of every room it gave, filled or not. Input that
// yields no output yet is still handed over, so the resampler keeps it for
// the next call.
int Wandler::wandeln(const std::uint8_t* const* ein, int n) {
  const int platz = swr_get_out_samples(swr_, n);
  if (platz < 0) throw Fehler(Schritt::wandeln, platz);
  if (platz == 0 && n == 0) return 0;
  const int raum = std::max(platz, 1);
  auto* ziel = static_cast<std::uint8_t*>(senke_.platz(static_cast<std::size_t>(raum)));
  const int m = swr_convert(swr_, &ziel, raum, const_cast<const std::uint8_t**>(ein), n);
  if (m < 0) throw Fehler(Schritt::wandeln, m);
  senke_.dazu(static_cast<std::size_t>(m));
  return m;
}

}  // namespace quorvel::tonlesen
