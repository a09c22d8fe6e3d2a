#pragma once

#include <memory>
#include <vector>

// The polyphase windowed-sinc filter of one rate pair: one exact row per
// sub-sample position the pair can produce (at most LAGEN_MAX), cached for
// the life of the process.
namespace quorvel::dsp {
class Faltung;
}

namespace quorvel::sitzung_ton {

inline constexpr int NULLSTELLEN = 32;
inline constexpr double ECKE = 0.92;
inline constexpr int LAGEN_MAX = 4096;
inline constexpr double KAISER = 9.0;

struct Tabelle {
  // lagen rows of 2 * halb taps, row after row; tap c of a row weights the
  // source frame c - halb + 1 from the integer source position.
  std::vector<float> werte;
  int lagen = 0;
  int halb = 0;
  // Greatest common divisor of the rates, 0 when the rows are LAGEN_MAX
  // evenly spaced phases that positions are rounded to.
  int teiler = 0;
  // For a whole-number ratio: row 0 reversed, ready for the FFT correlation.
  std::shared_ptr<const dsp::Faltung> korrelation;

  const float* zeile(int k) const { return werte.data() + static_cast<std::size_t>(k) * 2 * halb; }
};

// The table for converting `ein` Hz to `aus` Hz (positive, different). The
// same record for every later call with the pair; any thread.
std::shared_ptr<const Tabelle> _tabelle(int ein, int aus);

}  // namespace quorvel::sitzung_ton
