#include "dictation/audio/resample.h"

extern "C" {
#include <libavutil/tx.h>
}

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>
#include <stdexcept>

namespace quorvel::audio {
namespace {

std::mutex daza_lock;
std::map<std::pair<int, int>, Kern> DAZA_CACHE;

double sinc(double u) {
  if (u == 0.0) return 1.0;
  const double x = std::numbers::pi * u;
  return std::sin(x) / x;
}

// One real transform of FFmpeg's av_tx, freed with its owner.
class Rdft {
 public:
  Rdft(int n, bool invers) {
    const double scale = invers ? 1.0 / n : 1.0;
    if (av_tx_init(&ctx_, &fn_, AV_TX_DOUBLE_RDFT, invers ? 1 : 0, n, &scale, AV_TX_UNALIGNED) <
        0) {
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

std::vector<float> ausschnitt(const std::vector<double>& voll, std::size_t n, std::size_t m) {
  std::vector<float> out(n);
  const std::size_t ab = (m - 1) / 2;
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(voll[ab + i]);
  return out;
}

// Adds the full linear convolution of `x` with `h` into `voll` from index `ab` on.
void direkt_addieren(std::span<const float> x, std::span<const double> h, std::vector<double>& voll,
                     std::size_t ab) {
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double xi = x[i];
    for (std::size_t k = 0; k < h.size(); ++k) voll[ab + i + k] += xi * h[k];
  }
}

std::vector<float> falten_direkt(std::span<const float> x, std::span<const double> h) {
  const std::size_t n = x.size(), m = h.size();
  std::vector<double> voll(n + m - 1, 0.0);
  direkt_addieren(x, h, voll, 0);
  return ausschnitt(voll, n, m);
}

std::vector<float> falten_fft(std::span<const float> x, std::span<const double> h) {
  const std::size_t n = x.size(), m = h.size();
  std::size_t nfft = 1;
  while (nfft < std::max<std::size_t>(2048, 4 * m)) nfft *= 2;
  const std::size_t block = nfft - m + 1;
  const std::size_t bins = nfft / 2 + 1;
  Rdft hin(static_cast<int>(nfft), false), zurueck(static_cast<int>(nfft), true);

  std::vector<double> zeit(nfft, 0.0);
  std::vector<AVComplexDouble> H(bins), X(bins);
  std::copy(h.begin(), h.end(), zeit.begin());
  hin(H.data(), zeit.data(), sizeof(double));

  std::vector<double> acc(n + m - 1, 0.0);
  for (std::size_t s = 0; s < n; s += block) {
    const std::size_t len = std::min(block, n - s);
    const auto stueck = x.subspan(s, len);
    // A transform spreads one NaN or infinity over every bin and so over the
    // whole block; added directly it reaches only the outputs within the
    // kernel's half-width, as on the direct path.
    if (!std::all_of(stueck.begin(), stueck.end(), [](float v) { return std::isfinite(v); })) {
      direkt_addieren(stueck, h, acc, s);
      continue;
    }
    std::fill(zeit.begin(), zeit.end(), 0.0);
    std::copy(stueck.begin(), stueck.end(), zeit.begin());
    hin(X.data(), zeit.data(), sizeof(double));
    for (std::size_t b = 0; b < bins; ++b) {
      const double re = X[b].re * H[b].re - X[b].im * H[b].im;
      const double im = X[b].re * H[b].im + X[b].im * H[b].re;
      X[b] = {re, im};
    }
    zurueck(zeit.data(), X.data(), sizeof(AVComplexDouble));
    const std::size_t bis = std::min(s + nfft, n + m - 1);
    for (std::size_t i = s; i < bis; ++i) acc[i] += zeit[i - s];
  }
  return ausschnitt(acc, n, m);
}

}  // namespace

Kern _tiefpass_daza(int orig_sr, int taps) {
  const auto key = std::make_pair(orig_sr, taps);
  {
    std::lock_guard l(daza_lock);
    if (auto it = DAZA_CACHE.find(key); it != DAZA_CACHE.end()) return it->second;
  }
  const double fc = std::min(0.45, TIEFPASS_ECKE_HZ / static_cast<double>(orig_sr));
  auto kern = std::make_shared<std::vector<double>>(static_cast<std::size_t>(taps));
  double summe = 0.0;
  for (int k = 0; k < taps; ++k) {
    const double t = k - (taps - 1) / 2.0;
    const double w = 0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * k / (taps - 1));
    (*kern)[static_cast<std::size_t>(k)] = 2.0 * fc * sinc(2.0 * fc * t) * w;
    summe += (*kern)[static_cast<std::size_t>(k)];
  }
  for (double& c : *kern) c /= summe;
  std::lock_guard l(daza_lock);
  DAZA_CACHE[key] = kern;
  return kern;
}

std::vector<float> _falten(std::span<const float> x, std::span<const double> h) {
  if (x.empty()) return {};
  if (x.size() < 8 * h.size()) return falten_direkt(x, h);
  return falten_fft(x, h);
}

std::vector<float> _resample(std::span<const float> audio, int orig_sr, int target_sr) {
  if (orig_sr == target_sr || audio.empty()) return {audio.begin(), audio.end()};
  std::vector<float> gefiltert;
  std::span<const float> x = audio;
  if (orig_sr > target_sr && audio.size() > static_cast<std::size_t>(TIEFPASS_TAPS)) {
    try {
      gefiltert = _falten(audio, *_tiefpass_daza(orig_sr));
      x = gefiltert;
    } catch (...) {
      x = audio;  // unfiltered beats no audio at all
    }
  }
  const std::size_t n = x.size();
  const double dauer = static_cast<double>(n) / orig_sr;
  const double N = std::nearbyint(dauer * target_sr);
  if (N <= 0) return {};
  std::vector<float> out(static_cast<std::size_t>(N));
  const double schritt = static_cast<double>(n) / N;
  for (std::size_t j = 0; j < out.size(); ++j) {
    const double p = static_cast<double>(j) * schritt;
    const auto i = static_cast<std::size_t>(p);
    if (i + 1 >= n) {
      out[j] = x[n - 1];
      continue;
    }
    const double f = p - static_cast<double>(i);
    out[j] = static_cast<float>(x[i] + (static_cast<double>(x[i + 1]) - x[i]) * f);
  }
  return out;
}

}  // namespace quorvel::audio
