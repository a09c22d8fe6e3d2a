#include "dictation/audio/resample.h"

#include "core/dsp/rdft.h"

#include <algorithm>
#include <cstring>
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

using dsp::Rdft;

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

// The overlap-add convolution with one kernel, one transform block at a
// time; the batch path and the running one share it, so both add the same
// numbers in the same order.
class FftFalter {
 public:
  explicit FftFalter(std::span<const double> h)
      : h_(h.begin(), h.end()), nfft(groesse(h.size())), block(nfft - h.size() + 1), bins_(nfft / 2 + 1),
        hin_(nfft, false), zurueck_(nfft, true), zeit_(nfft, 0.0), H_(bins_),
        X_(bins_) {
    std::copy(h_.begin(), h_.end(), zeit_.begin());
    hin_(H_.data(), zeit_.data(), sizeof(double));
  }

  // Adds `stueck` (at most `block` samples) convolved with the kernel into
  // `acc`, the first `anzahl` values of the result.
  void addieren(std::span<const float> stueck, double* acc, std::size_t anzahl) {
    // A transform spreads one NaN or infinity over every bin and so over the
    // whole block; added directly it reaches only the outputs within the
    // kernel's half-width, as on the direct path.
    if (!std::all_of(stueck.begin(), stueck.end(), [](float v) { return std::isfinite(v); })) {
      for (std::size_t i = 0; i < stueck.size(); ++i) {
        const double xi = stueck[i];
        for (std::size_t k = 0; k < h_.size(); ++k) acc[i + k] += xi * h_[k];
      }
      return;
    }
    std::fill(zeit_.begin(), zeit_.end(), 0.0);
    std::copy(stueck.begin(), stueck.end(), zeit_.begin());
    hin_(X_.data(), zeit_.data(), sizeof(double));
    dsp::spektrum_mal(X_.data(), H_.data(), bins_);
    zurueck_(zeit_.data(), X_.data(), sizeof(AVComplexDouble));
    for (std::size_t i = 0; i < anzahl; ++i) acc[i] += zeit_[i];
  }

 private:
  static std::size_t groesse(std::size_t m) {
    std::size_t n = 1;
    while (n < std::max<std::size_t>(2048, 4 * m)) n *= 2;
    return n;
  }
  std::vector<double> h_;

 public:
  const std::size_t nfft;
  const std::size_t block;

 private:
  const std::size_t bins_;
  Rdft hin_, zurueck_;
  std::vector<double> zeit_;
  std::vector<AVComplexDouble> H_, X_;
};

std::vector<float> falten_fft(std::span<const float> x, std::span<const double> h) {
  const std::size_t n = x.size(), m = h.size();
  FftFalter falter(h);
  std::vector<double> acc(n + m - 1, 0.0);
  for (std::size_t s = 0; s < n; s += falter.block) {
    const std::size_t len = std::min(falter.block, n - s);
    falter.addieren(x.subspan(s, len), acc.data() + s, std::min(s + falter.nfft, n + m - 1) - s);
  }
  return ausschnitt(acc, n, m);
}

// Linear interpolation of the (filtered) samples onto the target grid.
std::vector<float> raster(std::span<const float> x, int orig_sr, int target_sr) {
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

bool gefiltert_wird(std::size_t n, int orig_sr, int target_sr) {
  return orig_sr > target_sr && n > static_cast<std::size_t>(TIEFPASS_TAPS);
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
  if (gefiltert_wird(audio.size(), orig_sr, target_sr)) {
    try {
      gefiltert = _falten(audio, *_tiefpass_daza(orig_sr));
      x = gefiltert;
    } catch (...) {
      x = audio;  // unfiltered beats no audio at all
    }
  }
  return raster(x, orig_sr, target_sr);
}

struct Vorresampler::Zustand {
  explicit Zustand(int sr) : falter(*_tiefpass_daza(sr)), fenster(falter.nfft, 0.0) {}
  FftFalter falter;
  std::vector<float> roh;       // every sample fed
  std::vector<float> fertig;    // the convolution's values no later block adds to
  std::vector<double> fenster;  // the values from `ab` on that the next block adds to
  std::size_t ab = 0;

  // The block at `ab` is in: its first values are final, the window moves on.
  void weiter() {
    for (std::size_t i = 0; i < falter.block; ++i) fertig.push_back(static_cast<float>(fenster[i]));
    std::copy(fenster.begin() + static_cast<std::ptrdiff_t>(falter.block), fenster.end(), fenster.begin());
    std::fill(fenster.end() - static_cast<std::ptrdiff_t>(falter.block), fenster.end(), 0.0);
    ab += falter.block;
  }
};

Vorresampler::Vorresampler(int orig_sr, std::size_t hoechstens, int target_sr)
    : orig_sr_(orig_sr), target_sr_(target_sr), hoechstens_(hoechstens) {
  if (orig_sr <= target_sr) return;
  try {
    z_ = std::make_unique<Zustand>(orig_sr);
  } catch (...) {
    z_.reset();  // the end does the whole batch instead
  }
}

Vorresampler::~Vorresampler() = default;

void Vorresampler::fuettern(std::span<const float> neu) {
  if (!z_) return;
  try {
    if (z_->roh.size() + neu.size() > hoechstens_) {
      z_.reset();
      return;
    }
    z_->roh.insert(z_->roh.end(), neu.begin(), neu.end());
    while (z_->roh.size() - z_->ab >= z_->falter.block) {
      const auto stueck = std::span<const float>(z_->roh).subspan(z_->ab, z_->falter.block);
      z_->falter.addieren(stueck, z_->fenster.data(), z_->falter.nfft);
      z_->weiter();
    }
  } catch (...) {
    z_.reset();
  }
}

std::vector<float> Vorresampler::ergebnis(std::span<const float> alle) const {
  const std::size_t n = alle.size();
  const std::size_t m = static_cast<std::size_t>(TIEFPASS_TAPS);
  // The batch takes the direct path for short audio; the running work
  // counts only for samples that are exactly what was fed.
  const bool passt = z_ && gefiltert_wird(n, orig_sr_, target_sr_) && n >= 8 * m && z_->roh.size() <= n &&
                     (z_->roh.empty() || std::memcmp(z_->roh.data(), alle.data(), z_->roh.size() * sizeof(float)) == 0);
  if (!passt) return _resample(alle, orig_sr_, target_sr_);
  try {
    FftFalter falter = FftFalter(*_tiefpass_daza(orig_sr_));
    std::vector<float> gefiltert = z_->fertig;
    gefiltert.reserve(n + m);
    std::vector<double> acc = z_->fenster;
    std::size_t ab = z_->ab;
    for (; ab < n; ab += falter.block) {
      const std::size_t len = std::min(falter.block, n - ab);
      falter.addieren(alle.subspan(ab, len), acc.data(), std::min(ab + falter.nfft, n + m - 1) - ab);
      if (ab + falter.block >= n) break;
      for (std::size_t i = 0; i < falter.block; ++i) gefiltert.push_back(static_cast<float>(acc[i]));
      std::copy(acc.begin() + static_cast<std::ptrdiff_t>(falter.block), acc.end(), acc.begin());
      std::fill(acc.end() - static_cast<std::ptrdiff_t>(falter.block), acc.end(), 0.0);
    }
    for (std::size_t i = 0; ab + i < n + m - 1; ++i) gefiltert.push_back(static_cast<float>(acc[i]));
    const std::size_t vorlauf = (m - 1) / 2;
    return raster(std::span<const float>(gefiltert).subspan(vorlauf, n), orig_sr_, target_sr_);
  } catch (...) {
    return _resample(alle, orig_sr_, target_sr_);
  }
}

}  // namespace quorvel::audio
