#pragma once

#include <filesystem>
#include <string>

// How this machine's recognition speed is classed: the 30-second windows of
// a recording and the performance classes by compute seconds per window.
namespace quorvel::optimizer {

inline constexpr double FENSTER_S = 30.0;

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

}  // namespace quorvel::optimizer
