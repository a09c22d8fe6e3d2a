#pragma once

#include <optional>

// Decibels relative to full scale and sample amplitudes, converted in one
// place: amplitude 1.0 is 0 dB, and every dB figure has the same floor.
namespace quorvel::mikro_mass {

inline constexpr double DB_BODEN = -70.0;
inline constexpr double DB_DECKE = 0.0;

// The level of an amplitude; unreadable, non-finite, zero and negative
// amplitudes give the floor. No upper limit.
double db(std::optional<double> amplitude, double boden = DB_BODEN);
// The amplitude of a level; 0.0 for unreadable or non-finite input.
double amplitude(std::optional<double> dezibel);
// Position of a level on a bar from boden to decke, 0..1; an empty or
// reversed span gives 0.0.
double anteil(double dezibel, double boden = DB_BODEN, double decke = DB_DECKE);
// The level at a bar position (clamped to 0..1).
double aus_anteil(double a, double boden = DB_BODEN, double decke = DB_DECKE);

}  // namespace quorvel::mikro_mass
