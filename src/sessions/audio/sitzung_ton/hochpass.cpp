#include "sessions/audio/sitzung_ton/hochpass.h"

#include <cmath>
#include <map>
#include <mutex>
#include <numbers>

#include "core/dsp/faltung.h"

namespace quorvel::sitzung_ton {
namespace {

std::mutex hp_lock;
std::map<int, std::shared_ptr<const std::vector<double>>> HP_DAZA;
std::map<int, std::shared_ptr<const dsp::Faltung>> HP_SPEKTRUM;

double sinc(double v) {
  if (v == 0.0) return 1.0;
  const double x = std::numbers::pi * v;
  return std::sin(x) / x;
}

std::shared_ptr<const std::vector<double>> kern_berechnen(int rate) {
  const double fc = HP_ECKE_HZ / static_cast<double>(rate);
  std::vector<double> tief(HP_TAPS);
  double summe = 0.0;
  for (int k = 0; k < HP_TAPS; ++k) {
    const double n = k - HP_VORLAUF;
    const double w = 0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * k / (HP_TAPS - 1));
    tief[static_cast<std::size_t>(k)] = 2.0 * fc * sinc(2.0 * fc * n) * w;
    summe += tief[static_cast<std::size_t>(k)];
  }
  auto daza = std::make_shared<std::vector<double>>(HP_TAPS);
  for (int k = 0; k < HP_TAPS; ++k) (*daza)[static_cast<std::size_t>(k)] = -tief[static_cast<std::size_t>(k)] / summe;
  (*daza)[HP_VORLAUF] += 1.0;
  return daza;
}

std::shared_ptr<const dsp::Faltung> spektrum(int rate) {
  {
    std::lock_guard l(hp_lock);
    if (auto it = HP_SPEKTRUM.find(rate); it != HP_SPEKTRUM.end()) return it->second;
  }
  auto neu = std::make_shared<const dsp::Faltung>(*_hochpass_daza(rate));
  std::lock_guard l(hp_lock);
  return HP_SPEKTRUM.emplace(rate, std::move(neu)).first->second;
}

}  // namespace

std::shared_ptr<const std::vector<double>> _hochpass_daza(int rate) {
  {
    std::lock_guard l(hp_lock);
    if (auto it = HP_DAZA.find(rate); it != HP_DAZA.end()) return it->second;
  }
  auto neu = kern_berechnen(rate);
  std::lock_guard l(hp_lock);
  return HP_DAZA.emplace(rate, std::move(neu)).first->second;
}

std::vector<float> hochpass(std::span<const float> x, int rate) {
  if (x.size() <= static_cast<std::size_t>(HP_TAPS - 1)) return {};
  const auto voll = spektrum(rate)->voll(x);
  std::vector<float> raus(x.size() - (HP_TAPS - 1));
  for (std::size_t i = 0; i < raus.size(); ++i) raus[i] = static_cast<float>(voll[i + HP_TAPS - 1]);
  return raus;
}

std::size_t _hochpass_spektren() {
  std::lock_guard l(hp_lock);
  return HP_SPEKTRUM.size();
}

}  // namespace quorvel::sitzung_ton
