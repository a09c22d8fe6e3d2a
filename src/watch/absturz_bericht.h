#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <functional>
#include <vector>

#include "core/einstellungen.h"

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

// --- the crash report block ----------------------------------------------------

using Json = nlohmann::ordered_json;

// The fields a block may carry, in their order.
const std::vector<std::string>& ERLAUBTE_FELDER();
inline constexpr std::size_t MAX_BYTES = 2048;
// The text bound of a field: its own, 64 for the rest.
std::size_t _grenze(std::string_view feld);

// The validated block of the pending report `ergebnis`, with the settings
// `config` (may be null) and the journal below `appdata` (none: not read).
// Raises Bereichsfehler for an infinite number in the report.
Json sammle(const Json& ergebnis, const config::Quelle* config, const std::optional<std::filesystem::path>& appdata);
// `d` restricted to the allowed fields, validated and shrunk below
// MAX_BYTES: the least telling fields go first, code and signature stay.
Json begrenze(const Json& d);
std::string _signatur(const Json& code, const Json& modul, const Json& modul_version, const Json& offset);
std::optional<std::string> _modulname(const Json& wert);
// The compact UTF-8 size of a block as it is sent.
std::size_t _groesse(const Json& d);

// --- the delivery state -------------------------------------------------------

inline constexpr std::string_view AUSSTEHEND_DATEI = "absturz_ausstehend.json";
inline constexpr long long TAGESDECKEL = 5;
inline constexpr double MAX_ALTER_S = 604800;

std::filesystem::path _ausstehend_pfad(const std::filesystem::path& appdata);
// The pending report, none when there is no readable, non-empty object.
std::optional<Json> ausstehend(const std::filesystem::path& appdata) noexcept;
void erledigt(const std::filesystem::path& appdata) noexcept;
// Whether the pending report goes out with this token refresh; removes a
// report that never can (too old, another account, before the consent).
bool faellig(config::Quelle* config, const std::filesystem::path& appdata, std::optional<double> jetzt = std::nullopt);
// Counts one delivered report for the local day of `jetzt`; the caller saves.
void vermerke_gesendet(config::Einstellungen* config, std::optional<double> jetzt = std::nullopt);
std::string tagesschluessel(std::optional<double> jetzt = std::nullopt);

// Whether diagnostics may be sent (the consent gate), and the mark of the
// signed-in account with the time of its active consent ("", infinity
// without one). Until set: not allowed, no frame.
void set_freigabe(std::function<bool()> erlaubt, std::function<std::pair<std::string, double>()> rahmen);
std::pair<std::string, double> _freigabe_rahmen() noexcept;

}  // namespace quorvel::absturz_bericht
