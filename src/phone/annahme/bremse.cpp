#include "phone/annahme/bremse.h"

#include <chrono>

namespace quorvel::handy::annahme {

double monoton() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Bremse::Bremse(int n, double sekunden, std::function<double()> uhr)
    : n_(n), sekunden_(sekunden), uhr_(uhr ? std::move(uhr) : std::function<double()>(monoton)) {}

void Bremse::alte_weg(double jetzt) {
  while (!t_.empty() && t_.front() <= jetzt - sekunden_) t_.pop_front();
}

bool Bremse::voll() {
  std::lock_guard l(lock_);
  alte_weg(uhr_());
  return static_cast<long long>(t_.size()) >= n_;
}

void Bremse::zaehle() {
  std::lock_guard l(lock_);
  const double jetzt = uhr_();
  alte_weg(jetzt);
  t_.push_back(jetzt);
}

bool Bremse::versuche() {
  std::lock_guard l(lock_);
  const double jetzt = uhr_();
  alte_weg(jetzt);
  if (static_cast<long long>(t_.size()) >= n_) return false;
  t_.push_back(jetzt);
  return true;
}

std::size_t Bremse::anzahl() {
  std::lock_guard l(lock_);
  alte_weg(uhr_());
  return t_.size();
}

}  // namespace quorvel::handy::annahme
