#pragma once

#include <filesystem>
#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

// From an engine's answer for one segment to sentences on the recording's
// time line: the engine's pieces joined up to a sentence end, a pause or a
// length limit. And the all-or-nothing JSON writer of the recognition files.
namespace quorvel::sitzung_erkennung {

using Json = nlohmann::ordered_json;

inline constexpr double SATZ_PAUSE_S = 1.5;
inline constexpr std::size_t SATZ_MAX_ZEICHEN = 400;

// `roh`: a text, an array of {start, end, text} pieces (seconds from the
// segment's start) or null. Raises std::invalid_argument "erkenne lieferte
// <type>" for anything else, and what a broken piece raises.
Json _saetze(const Json& roh, const std::string& spur, double a_s, double b_s);
std::string _fuge(const std::string& a, const std::string& b);
// Start, the microphone first, end.
std::tuple<double, int, double> _reihenfolge(const Json& satz);
// Indented by one space, UTF-8 as it is, into "<pfad>.teil" forced to disk,
// then renamed over `pfad`. The folder must exist. Raises on failure; the
// target then keeps what it held.
void _schreibe_json(const std::filesystem::path& pfad, const Json& daten);

}  // namespace quorvel::sitzung_erkennung
