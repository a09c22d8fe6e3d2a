#pragma once

#include "files/tonwerk/proben.h"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// The clean-up's array processors: the noise profile of a whole stream, the
// spectral noise reducer and the look-ahead peak limiter. All of them stream:
// `gib` returns what is finished, `ende` once returns the rest, and the
// output is exactly as long as the input, aligned sample for sample.
namespace quorvel::tonwerk::aufraeumen {

inline constexpr std::size_t FFT = 1024;
inline constexpr std::size_t HOP = FFT / 2;
inline constexpr std::size_t BINS = FFT / 2 + 1;
inline constexpr double PROFIL_ANTEIL = 0.1;
inline constexpr double BODEN_DB = -18.0;

// The square root of the periodic Hann window of FFT points: analysis and
// synthesis window at once, their product overlapping to exactly 1 at HOP.
std::vector<float> fenster();

struct Rauschprofil {
  std::vector<float> leistung;  // BINS noise powers
  bool sicher = false;          // the quiet material was clearly quieter than the rest
};

// Measures the steady noise from the quietest windows of a stream in one
// pass with bounded memory.
class ProfilSammler {
 public:
  ProfilSammler();
  ~ProfilSammler();
  ProfilSammler(const ProfilSammler&) = delete;
  ProfilSammler& operator=(const ProfilSammler&) = delete;

  // A chunk of any channel count; a change of count drops the leftover samples.
  void gib(const Proben& stueck);
  void gib(std::span<const float> mono) { gib(Proben::mono(mono)); }
  Rauschprofil profil() const;

  // Held windows (levels in the held order), for inspection.
  const std::vector<double>& pegel() const { return pegel_; }
  const std::vector<std::vector<float>>& spektren() const { return spektren_; }

  static constexpr std::size_t KUERZEN_UEBER = 12000;
  static constexpr std::size_t KUERZEN_AUF = 4000;

 private:
  void kuerzen();
  struct Fft;
  std::unique_ptr<Fft> fft_;
  std::vector<float> w_;
  std::vector<double> pegel_;
  std::vector<std::vector<float>> spektren_;
  Proben rest_;
};

// Lowers the noise of the profile by power subtraction per bin, smoothed
// over frequency and time, rebuilt by overlap-add.
class Rauschminderer {
 public:
  Rauschminderer(const Rauschprofil& profil, int kanaele, double staerke);
  ~Rauschminderer();
  Rauschminderer(const Rauschminderer&) = delete;
  Rauschminderer& operator=(const Rauschminderer&) = delete;

  // A chunk with another channel count is refused with invalid_argument.
  Proben gib(const Proben& stueck);
  Proben ende();

  int kanaele() const { return kanaele_; }
  double staerke() const { return staerke_; }
  double boden() const { return boden_; }

 private:
  Proben abarbeiten();
  struct Fft;
  std::unique_ptr<Fft> fft_;
  int kanaele_;
  double staerke_;
  std::vector<float> w_;
  std::vector<float> rausch_;
  double boden_;
  Proben eingang_;
  Proben ueberhang_;
  std::vector<std::vector<float>> vorher_;
  std::size_t n_ein_ = 0;
  std::size_t n_aus_ = 0;
  bool vorlauf_offen_ = true;
};

// Keeps the sample peaks of a stream at or below a ceiling: 5 ms look-ahead,
// 80 ms release, one gain for all channels.
class Begrenzer {
 public:
  Begrenzer(int kanaele, int rate, double grenze_db = -1.5);

  // A chunk with another channel count is refused with invalid_argument and
  // changes nothing.
  Proben gib(const Proben& stueck);
  Proben ende();

  int kanaele() const { return kanaele_; }
  int rate() const { return rate_; }
  double grenze() const { return grenze_; }
  std::size_t vor() const { return vor_; }
  double loesen() const { return loesen_; }

 private:
  Proben abarbeiten();
  int kanaele_;
  int rate_;
  double grenze_;
  std::size_t vor_;
  double loesen_;
  double gain_ = 1.0;
  Proben puffer_;
  std::optional<std::vector<double>> hist_;
};

// The BS.1770 K-weighting for `rate` as a causal FIR of 250 ms.
std::vector<double> k_filter(int rate);

// Integrated loudness after BS.1770 (400 ms blocks every 100 ms, gates at
// -70 LUFS and -10 LU, every channel weighing 1) and the sample peak of a
// stream fed chunk by chunk.
class LautheitsMesser {
 public:
  LautheitsMesser(int rate, int kanaele);
  ~LautheitsMesser();
  LautheitsMesser(const LautheitsMesser&) = delete;
  LautheitsMesser& operator=(const LautheitsMesser&) = delete;

  // A chunk with another channel count is refused with invalid_argument.
  void gib(const Proben& stueck);
  // LUFS; none when nothing audible was fed.
  std::optional<double> ergebnis() const;
  double spitze() const { return spitze_; }

  int rate() const { return rate_; }
  std::size_t block() const { return fenster_; }
  std::size_t schritt() const { return schritt_; }
  const std::vector<double>& energien() const { return energien_; }

 private:
  void filtern_stueck(const Proben& x, std::size_t von, std::size_t n);
  struct Fft;
  std::unique_ptr<Fft> fft_;
  int rate_;
  int kanaele_;
  std::vector<double> ir_;
  std::size_t fenster_;
  std::size_t schritt_;
  std::vector<std::vector<double>> schweif_;
  std::vector<std::vector<double>> gefiltert_;
  std::vector<double> energien_;
  double spitze_ = 0.0;
};

// The integrated loudness of a whole recording, fed in 30 s slices.
std::optional<double> lautheit(const Proben& daten, int rate);

// Impulse response of one biquad section (a0 taken as 1), direct form I.
std::vector<double> biquad_ir(const std::array<double, 3>& b, const std::array<double, 3>& a, std::size_t n);

}  // namespace quorvel::tonwerk::aufraeumen
