#include "files/sprecher/merkmale.h"

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <utility>

#include <Eigen/Core>

#include "core/dsp/rdft.h"

namespace quorvel::sprecher::merkmale {

namespace {

constexpr double PREEMPH = 0.97;

const std::array<double, FENSTER>& povey() {
  static const std::array<double, FENSTER> w = [] {
    std::array<double, FENSTER> a{};
    for (std::size_t t = 0; t < FENSTER; ++t)
      a[t] = std::pow(0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(t) / (FENSTER - 1)), 0.85);
    return a;
  }();
  return w;
}

Matrix berechne_mel(std::size_t baender, std::size_t fft, int rate) {
  const std::size_t n_bins = fft / 2;
  const double breite = static_cast<double>(rate) / static_cast<double>(fft);
  const double tief = _mel(TIEF_HZ);
  const double hoch = _mel(rate / 2.0);
  const double delta = (hoch - tief) / static_cast<double>(baender + 1);
  Matrix m;
  m.zeilen = n_bins + 1;
  m.spalten = baender;
  m.werte.assign(m.zeilen * m.spalten, 0.0F);
  for (std::size_t b = 0; b < baender; ++b) {
    const double links = tief + static_cast<double>(b) * delta;
    const double mitte = links + delta;
    const double rechts = mitte + delta;
    for (std::size_t i = 0; i < n_bins; ++i) {
      const double f = _mel(static_cast<double>(i) * breite);
      if (f <= links || f >= rechts) continue;
      const double w = std::max(0.0, std::min((f - links) / (mitte - links), (rechts - f) / (rechts - mitte)));
      m.werte[i * baender + b] = static_cast<float>(w);
    }
  }
  return m;
}

}  // namespace

double _mel(double f) { return 1127.0 * std::log(1.0 + f / 700.0); }

const Matrix& mel_matrix(std::size_t baender, std::size_t fft, int rate) {
  // Filled once per key, under the lock, so two first callers share one
  // matrix; the stored matrices never move.
  static std::mutex mutex;
  static std::map<std::pair<std::size_t, std::size_t>, std::unique_ptr<const Matrix>> cache;
  const std::lock_guard l(mutex);
  auto& eintrag = cache[{baender, fft}];
  if (!eintrag) eintrag = std::make_unique<const Matrix>(berechne_mel(baender, fft, rate));
  return *eintrag;
}

Matrix fbank(std::span<const float> ton, double skala) {
  Matrix aus;
  aus.spalten = BAENDER;
  if (ton.size() < FENSTER) return aus;
  const std::size_t n = 1 + (ton.size() - FENSTER) / VORSCHUB;
  const auto& w = povey();
  const std::size_t bins = FFT / 2 + 1;
  Eigen::MatrixXd leistung(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(bins));
  dsp::Rdft rdft(FFT, false);
  std::array<double, FFT> zeit{};
  std::array<AVComplexDouble, FFT / 2 + 1> spektrum{};
  for (std::size_t j = 0; j < n; ++j) {
    const float* rahmen = ton.data() + j * VORSCHUB;
    double summe = 0;
    for (std::size_t t = 0; t < FENSTER; ++t) summe += static_cast<double>(rahmen[t]) * skala;
    const double mittel = summe / FENSTER;
    double vorher = static_cast<double>(rahmen[0]) * skala - mittel;
    for (std::size_t t = 0; t < FENSTER; ++t) {
      const double x = static_cast<double>(rahmen[t]) * skala - mittel;
      zeit[t] = (x - PREEMPH * (t == 0 ? x : vorher)) * w[t];
      vorher = x;
    }
    std::fill(zeit.begin() + FENSTER, zeit.end(), 0.0);
    rdft(spektrum.data(), zeit.data(), sizeof(double));
    for (std::size_t b = 0; b < bins; ++b)
      leistung(static_cast<Eigen::Index>(j), static_cast<Eigen::Index>(b)) =
          spektrum[b].re * spektrum[b].re + spektrum[b].im * spektrum[b].im;
  }
  const Matrix& mel = mel_matrix();
  const Eigen::Map<const Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>> mf(
      mel.werte.data(), static_cast<Eigen::Index>(mel.zeilen), static_cast<Eigen::Index>(mel.spalten));
  const Eigen::MatrixXd energie = leistung * mf.cast<double>();
  aus.zeilen = n;
  aus.werte.resize(n * BAENDER);
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t b = 0; b < BAENDER; ++b)
      aus.werte[j * BAENDER + b] = static_cast<float>(
          std::log(std::max(energie(static_cast<Eigen::Index>(j), static_cast<Eigen::Index>(b)), EPS)));
  return aus;
}

Matrix mittel_abziehen(Matrix m) {
  if (m.zeilen == 0) return m;
  for (std::size_t b = 0; b < m.spalten; ++b) {
    double summe = 0;
    for (std::size_t j = 0; j < m.zeilen; ++j) summe += m(j, b);
    const double mittel = summe / static_cast<double>(m.zeilen);
    for (std::size_t j = 0; j < m.zeilen; ++j)
      m.werte[j * m.spalten + b] = static_cast<float>(m(j, b) - mittel);
  }
  return m;
}

}  // namespace quorvel::sprecher::merkmale
