#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

// Long linear convolutions through FFmpeg's real transforms, by overlap-add
// over blocks of bounded length: one kernel's spectrum is computed once and
// serves inputs of any length. Qt-free; an object may be used by several
// threads at once.
namespace quorvel::dsp {

// The largest transform used; longer ones take far longer per sample here.
inline constexpr std::size_t GROESSTE_TRANSFORMATION = std::size_t{1} << 16;

class Faltung {
 public:
  // `h` is copied; raises std::invalid_argument for an empty kernel or one
  // too long for the largest transform, std::runtime_error when FFmpeg has
  // no transform of that length.
  explicit Faltung(std::span<const double> h);
  ~Faltung();
  Faltung(const Faltung&) = delete;
  Faltung& operator=(const Faltung&) = delete;

  std::size_t kernlaenge() const { return m_; }
  std::size_t transformlaenge() const { return nfft_; }

  // The full linear convolution of `x` with the kernel, len(x) + len(h) - 1
  // values in 64-bit float (empty for an empty `x`).
  std::vector<double> voll(std::span<const float> x) const;

 private:
  struct Spektrum;
  std::size_t m_ = 0;
  std::size_t nfft_ = 0;
  std::unique_ptr<Spektrum> spektrum_;
};

}  // namespace quorvel::dsp
