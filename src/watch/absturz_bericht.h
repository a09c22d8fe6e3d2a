#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// The crash report module's journal reading and value rules, which the
// start report uses to freeze what the dictation journal says about the
// moment of a crash.
namespace quorvel::absturz_bericht {

// The stations that end a dictation journal entry.
inline constexpr std::array<std::string_view, 2> ENDZUSTAENDE{"zugestellt", "gemeldet"};
// Where the dictation journal lives below the app data folder.
inline constexpr std::array<std::string_view, 3> JOURNAL_PFAD_TEILE{"Gerettete Aufnahmen", "_laufend",
                                                                     "journal.jsonl"};
inline constexpr double LOSLASSEN_FENSTER_S = 120.0;

// Raised by _als_int for an infinite value.
class Bereichsfehler : public std::range_error {
 public:
  using std::range_error::range_error;
};

// None for null and booleans; else the value's text, trimmed, cut to
// `max_len` characters; empty text gives none.
std::optional<std::string> _als_str(const nlohmann::ordered_json& wert,
                                    std::optional<std::size_t> max_len = std::nullopt);
// None for null, booleans and what reads as no number; a decimal truncated
// toward zero; raises Bereichsfehler for an infinite value.
std::optional<long long> _als_int(const nlohmann::ordered_json& wert);

// journal.jsonl directly in `appdata`, else below JOURNAL_PFAD_TEILE.
std::optional<std::filesystem::path> _journal_datei(const std::filesystem::path& appdata) noexcept;
// The dictation without an end state that began at most 120 s before
// `passiert_at`: {beim_loslassen, sekunden_seit_loslassen, stationen}, or an
// empty object. Raises for a line whose `k` is a list or an object or whose
// `t` is infinite.
nlohmann::ordered_json _journal_lesen(const std::filesystem::path& appdata, std::optional<double> passiert_at);

}  // namespace quorvel::absturz_bericht
