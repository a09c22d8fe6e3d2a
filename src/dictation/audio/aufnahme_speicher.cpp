#include "dictation/audio/aufnahme_speicher.h"

#include <algorithm>

namespace quorvel::aufnahme_speicher {

std::pair<std::size_t, std::size_t> clip(std::int64_t start, std::int64_t end,
                                         std::size_t length) {
  const auto n = static_cast<std::int64_t>(length);
  const auto fit = [n](std::int64_t i) { return std::clamp(i < 0 ? i + n : i, std::int64_t{0}, n); };
  const std::int64_t a = fit(start);
  const std::int64_t b = std::max(a, fit(end));
  return {static_cast<std::size_t>(a), static_cast<std::size_t>(b)};
}

std::vector<float> TonProtokoll::slice(std::int64_t start, std::int64_t end) const {
  const auto [a, b] = clip(start, end, laenge());
  if (static_cast<double>(b - a) > MAX_LESUNG_S * sample_rate()) {
    throw SpeicherFehler("Ton nur abschnittsweise lesen");
  }
  if (a == b) return {};
  return lies(a, b);
}

TonAusschnitt TonProtokoll::view(std::size_t start, std::optional<std::size_t> end) const {
  const std::size_t stop = std::min(end.value_or(laenge()), laenge());
  return TonAusschnitt(shared_from_this(), std::min(start, stop), stop);
}

TonAusschnitt::TonAusschnitt(std::shared_ptr<const TonProtokoll> source, std::size_t start,
                             std::size_t end)
    : source_(std::move(source)), start_(start), end_(std::max(start, end)) {}

std::vector<float> TonAusschnitt::slice(std::int64_t start, std::int64_t end) const {
  const auto [a, b] = clip(start, end, laenge());
  return source_->slice(static_cast<std::int64_t>(start_ + a), static_cast<std::int64_t>(start_ + b));
}

// Clamped against the archive, not this view: a sub-view may reach past
// this view's end when asked to.
TonAusschnitt TonAusschnitt::view(std::size_t start, std::optional<std::size_t> end) const {
  const std::size_t n = source_->laenge();
  const std::size_t from = std::min(start_ + start, n);
  return TonAusschnitt(source_, from, std::clamp(start_ + end.value_or(laenge()), from, n));
}

}  // namespace quorvel::aufnahme_speicher
