#include "sessions/screen/bild_aufnahme/uhr.h"

#include <algorithm>

namespace quorvel::bild_aufnahme {

void BildUhr::pause(std::int64_t jetzt) {
  if (!pause_ab_) pause_ab_ = jetzt;
}

void BildUhr::weiter(std::int64_t jetzt, std::optional<std::int64_t> bildzeit) {
  if (!pause_ab_) return;
  if (bildzeit) {
    pausen_ = jetzt - anfang - *bildzeit;
  } else {
    pausen_ += std::max<std::int64_t>(0, jetzt - *pause_ab_);
  }
  pause_ab_.reset();
}

std::int64_t BildUhr::zeit(std::int64_t jetzt) const {
  const std::int64_t t = pause_ab_ ? std::min(jetzt, *pause_ab_) : jetzt;
  return std::max<std::int64_t>(0, t - anfang - pausen_);
}

Takt::Takt(int bildrate) : schritt(10'000'000 / std::max(1, bildrate)) {}

std::int64_t Takt::fach(std::int64_t zeit) const {
  const std::int64_t q = zeit / schritt;
  return (zeit % schritt != 0 && zeit < 0) ? q - 1 : q;
}

std::pair<bool, std::int64_t> Takt::pruefe(std::int64_t zeit) {
  const std::int64_t f = fach(zeit);
  if (f <= fach_) return {false, 0};
  const std::int64_t versaeumt = fach_ >= 0 ? f - fach_ - 1 : 0;
  fach_ = f;
  return {true, versaeumt};
}

void Takt::setze(std::int64_t zeit) { fach_ = fach(zeit); }

std::int64_t Takt::rest(std::int64_t zeit) const { return schritt - (zeit - fach(zeit) * schritt); }

}  // namespace quorvel::bild_aufnahme
