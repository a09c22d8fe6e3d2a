#pragma once

#include "dictation/guards/loopguard/finder.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Decisions on recogniser loops: suspicion (decode the same audio again, an
// aggressive test that destroys nothing), folding loops back to their first
// occurrence (conservative, it deletes text) and folding a repeat at the seam
// of two independently recognised pieces.
namespace quorvel::loopguard {

inline constexpr std::size_t FENSTER_MAX_ZEICHEN = 1200;
inline constexpr std::size_t KOMPRESSION_MIN_ZEICHEN = 25;
inline constexpr double KOMPRESSION_SCHWELLE = 2.4;
inline constexpr std::size_t NAHT_MIN_LAENGE = 2;

// (text, protocol lines); the lines hold recognised words: callers log only
// how many there are.
using Gefaltet = std::pair<std::u32string, std::vector<std::string>>;

bool verdacht(std::u32string_view text);
std::vector<Schleife> finde_schleifen(std::u32string_view text);
Gefaltet falte(std::u32string_view text);
Gefaltet falte_naht(std::u32string_view vorher, std::u32string_view neu);
std::size_t schleifenmass(std::u32string_view text);
double kompressionsrate(std::u32string_view text);

// The same on UTF-8 text at module boundaries.
bool verdacht(std::string_view text);
std::pair<std::string, std::vector<std::string>> falte(std::string_view text);
std::pair<std::string, std::vector<std::string>> falte_naht(std::string_view vorher, std::string_view neu);
std::size_t schleifenmass(std::string_view text);
double kompressionsrate(std::string_view text);

}  // namespace quorvel::loopguard
