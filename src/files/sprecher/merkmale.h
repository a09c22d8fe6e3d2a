#pragma once

#include <cstddef>
#include <span>
#include <vector>

// Kaldi-style log-mel filterbank features of 16 kHz mono samples (80 bands,
// 25 ms frames every 10 ms, whole frames only, no dither), the input the
// voice-print models were trained on.
namespace quorvel::sprecher::merkmale {

inline constexpr int RATE = 16000;
inline constexpr std::size_t FENSTER = 400;
inline constexpr std::size_t VORSCHUB = 160;
inline constexpr std::size_t FFT = 512;
inline constexpr std::size_t BAENDER = 80;
inline constexpr double TIEF_HZ = 20.0;
// 2^-23, a 32-bit float's epsilon: the floor of the mel energies.
inline constexpr double EPS = 1.0 / 8388608.0;

// A row-major matrix of 32-bit floats.
struct Matrix {
  std::size_t zeilen = 0;
  std::size_t spalten = 0;
  std::vector<float> werte;
  float operator()(std::size_t z, std::size_t s) const { return werte[z * spalten + s]; }
};

// 1127 ln(1 + f / 700).
double _mel(double f);
// (fft/2 + 1) x baender triangular weights, computed once per (baender,
// fft) for the life of the process; the stored object itself.
const Matrix& mel_matrix(std::size_t baender = BAENDER, std::size_t fft = FFT, int rate = RATE);
// (frames, 80); no rows below 400 samples. `skala` multiplies the samples
// first (32768 for models that expect the 16-bit scale).
Matrix fbank(std::span<const float> ton, double skala = 1.0);
// Each band's mean over all frames taken off.
Matrix mittel_abziehen(Matrix merkmale);

}  // namespace quorvel::sprecher::merkmale
