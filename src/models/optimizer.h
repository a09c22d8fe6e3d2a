#pragma once

#include <filesystem>
#include <cstdint>
#include <string>

// How this machine's recognition speed is classed: the 30-second windows of
// a recording and the performance classes by compute seconds per window.
namespace quorvel::optimizer {

inline constexpr double FENSTER_S = 30.0;
// Seconds per window up to which live preview still suits a machine.
inline constexpr double PREVIEW_MAX_S = 4.0;

// Into how many 30-second windows a recording of `laenge_s` falls; at least 1.
int fenster_anzahl(double laenge_s);
// "A" to "D" by the bounds 1.5, 3.0, 6.0 and 12.0 s per window, else "E".
std::string klassifiziere(double sekunden_je_fenster);
// The upper bound of a class in seconds per window; infinity for "E" and for
// a class that is not listed.
double klassen_grenze(const std::string& klasse);

// The benchmark recording shipped with the program (16 kHz mono).
std::filesystem::path bench_wav_path();
// Test seam: another recording; empty restores the shipped one.
void set_bench_wav_for_tests(std::filesystem::path pfad);
// What the machine tells of itself for the tuning values; empty or 0 where
// it cannot tell.
struct Rechner {
  std::string architektur;
  std::string prozessor;
  int logisch = 0;
  int physisch = 0;
  std::uint64_t speicher = 0;  // bytes
};
// This PC; never raises.
Rechner dieser_rechner() noexcept;

// 16 hex digits of a SHA-256 over architecture, processor, logical count and
// whole GiB, joined with "|" (empty parts dropped): the PC the tuning values
// were measured on. No graphics card, no computer name.
std::string hw_key(const Rechner& rechner);
std::string hw_key();

// The thread rule up to version 1.0.61, kept only to recognise a count it
// once wrote into the settings: all physical cores below four, one left free
// from four on, between 1 and 8.
int thread_count_bis_1061(const Rechner& rechner);
int thread_count_bis_1061();

}  // namespace quorvel::optimizer
