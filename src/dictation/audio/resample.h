#pragma once

#include <memory>
#include <span>
#include <vector>

// The filter stage and the batch resampler that turn any recording into the
// shared audio block (mono float32 at 16 kHz). Pure functions; any thread.
namespace quorvel::audio {

inline constexpr int TARGET_SR = 16000;
inline constexpr int TIEFPASS_TAPS = 63;
inline constexpr double TIEFPASS_ECKE_HZ = 7500.0;
inline constexpr int TIEFPASS_VORLAUF = (TIEFPASS_TAPS - 1) / 2;

using Kern = std::shared_ptr<const std::vector<double>>;

// Windowed-sinc low-pass for `orig_sr`, summing to 1; computed once per
// (rate, taps) and shared.
Kern _tiefpass_daza(int orig_sr, int taps = TIEFPASS_TAPS);

// Linear convolution of `x` with `h`, as long as `x`, output sample i
// belonging to input sample i; missing neighbours count as zero.
std::vector<float> _falten(std::span<const float> x, std::span<const double> h);

// `audio` at `target_sr`: low-pass first when lowering the rate, then linear
// interpolation on a grid that starts at 0 and never extrapolates.
std::vector<float> _resample(std::span<const float> audio, int orig_sr,
                             int target_sr = TARGET_SR);

// The batch resampler's work done while a recording runs: every transform
// block of the low-pass is convolved once its samples are in, so the end of
// the take leaves only its last block and the interpolation. The result is
// `_resample` of the whole take, bit for bit; a take longer than
// `hoechstens` samples, or one whose samples are not the ones fed, gets the
// batch. Not shared between threads without a lock.
class Vorresampler {
 public:
  Vorresampler(int orig_sr, std::size_t hoechstens, int target_sr = TARGET_SR);
  ~Vorresampler();
  Vorresampler(const Vorresampler&) = delete;
  Vorresampler& operator=(const Vorresampler&) = delete;

  // The next samples of the take, in order.
  void fuettern(std::span<const float> neu);
  // `_resample(alle, orig_sr, target_sr)`; `alle` is the whole take.
  std::vector<float> ergebnis(std::span<const float> alle) const;

 private:
  struct Zustand;
  const int orig_sr_, target_sr_;
  const std::size_t hoechstens_;
  std::unique_ptr<Zustand> z_;
};

}  // namespace quorvel::audio
