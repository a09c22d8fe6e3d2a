#include "core/dsp/faltung.h"

#include "core/dsp/rdft.h"

#include <algorithm>
#include <stdexcept>

namespace quorvel::dsp {
namespace {


}  // namespace

struct Faltung::Spektrum {
  std::vector<AVComplexDouble> bins;
};

Faltung::Faltung(std::span<const double> h) : m_(h.size()), spektrum_(std::make_unique<Spektrum>()) {
  if (h.empty()) throw std::invalid_argument("leerer Faltungskern");
  // Four kernel lengths per block keep the overlap small against the block.
  std::size_t n = 2048;
  while (n < 4 * m_ && n < GROESSTE_TRANSFORMATION) n *= 2;
  if (n <= m_) throw std::invalid_argument("Faltungskern zu lang");
  nfft_ = n;
  std::vector<double> zeit(nfft_, 0.0);
  std::copy(h.begin(), h.end(), zeit.begin());
  spektrum_->bins.resize(nfft_ / 2 + 1);
  Rdft hin(nfft_, false);
  hin(spektrum_->bins.data(), zeit.data(), sizeof(double));
}

Faltung::~Faltung() = default;

std::vector<double> Faltung::voll(std::span<const float> x) const {
  if (x.empty()) return {};
  const std::size_t n = x.size();
  const std::size_t block = nfft_ - m_ + 1;
  const std::size_t bins = nfft_ / 2 + 1;
  Rdft hin(nfft_, false), zurueck(nfft_, true);
  std::vector<double> zeit(nfft_);
  std::vector<AVComplexDouble> X(bins);
  const auto& H = spektrum_->bins;
  std::vector<double> acc(n + m_ - 1, 0.0);
  for (std::size_t s = 0; s < n; s += block) {
    const std::size_t len = std::min(block, n - s);
    std::fill(zeit.begin(), zeit.end(), 0.0);
    std::copy(x.begin() + static_cast<std::ptrdiff_t>(s),
              x.begin() + static_cast<std::ptrdiff_t>(s + len), zeit.begin());
    hin(X.data(), zeit.data(), sizeof(double));
    spektrum_mal(X.data(), H.data(), bins);
    zurueck(zeit.data(), X.data(), sizeof(AVComplexDouble));
    const std::size_t bis = std::min(s + len + m_ - 1, acc.size());
    for (std::size_t i = s; i < bis; ++i) acc[i] += zeit[i - s];
  }
  return acc;
}

}  // namespace quorvel::dsp
