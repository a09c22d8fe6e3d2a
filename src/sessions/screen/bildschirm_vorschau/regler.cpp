#include "sessions/screen/bildschirm_vorschau/regler.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace quorvel::bildschirm_vorschau {

namespace {

double nicht_negativ(double kosten_s) { return kosten_s > 0.0 ? kosten_s : 0.0; }

}  // namespace

int begrenze_rate(double wunsch) {
  if (!std::isfinite(wunsch)) return RATE_STANDARD;
  // nearbyint follows the default rounding mode: halves go to the even one.
  const double ganz = std::nearbyint(wunsch);
  return static_cast<int>(std::clamp(ganz, static_cast<double>(RATE_MIN), static_cast<double>(RATE_MAX)));
}

int begrenze_rate(std::string_view wunsch) {
  const std::string text(wunsch);
  const char* anfang = text.c_str();
  char* ende = nullptr;
  errno = 0;
  const double wert = std::strtod(anfang, &ende);
  if (ende == anfang) return RATE_STANDARD;
  while (*ende == ' ' || *ende == '\t' || *ende == '\n' || *ende == '\r') ++ende;
  if (*ende != '\0') return RATE_STANDARD;
  return begrenze_rate(wert);
}

int begrenze_rate(std::optional<double> wunsch) {
  return wunsch ? begrenze_rate(*wunsch) : RATE_STANDARD;
}

Regler::Regler(double wunsch, double ziel, double fenster_s)
    : ziel_(ziel), fenster_s_(fenster_s), wunsch_(begrenze_rate(wunsch)),
      rate_(static_cast<double>(std::min(wunsch_.load(), RATE_START))) {}

void Regler::messe(double kosten_s, double jetzt) {
  std::lock_guard lock(sperre_);
  _messe(kosten_s, jetzt);
}

void Regler::_messe(double kosten_s, double jetzt) {
  if (!ab_) ab_ = jetzt;
  summe_ += nicht_negativ(kosten_s);
  ++n_;
  if (jetzt - *ab_ < fenster_s_ || n_ < 3) return;
  const double je_bild = summe_ / n_;
  const double wunsch = wunsch_.load();
  double erlaubt = je_bild > 0 ? ziel_ / je_bild : wunsch;
  erlaubt = std::max(static_cast<double>(RATE_MIN), std::min(wunsch, erlaubt));
  const double rate = rate_.load();
  if (erlaubt >= wunsch) {
    rate_.store(wunsch);
  } else if (erlaubt < rate) {
    rate_.store(erlaubt);
  } else {
    rate_.store((rate + erlaubt) / 2);
  }
  summe_ = 0.0;
  n_ = 0;
  ab_ = jetzt;
  ++messungen_;
}

void Regler::zusatz(double kosten_s) {
  std::lock_guard lock(sperre_);
  summe_ += nicht_negativ(kosten_s);
}

void Regler::setze_wunsch(double wunsch) {
  const int neu = begrenze_rate(wunsch);
  if (neu == wunsch_.load()) return;
  wunsch_.store(neu);
  if (messungen_.load() == 0) {
    rate_.store(static_cast<double>(std::min(neu, RATE_START)));
  } else {
    rate_.store(std::min(rate_.load(), static_cast<double>(neu)));
  }
}

void Regler::zuruecksetzen() {
  std::lock_guard lock(sperre_);
  summe_ = 0.0;
  n_ = 0;
  ab_.reset();
}

}  // namespace quorvel::bildschirm_vorschau
