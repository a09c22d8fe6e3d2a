#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/einstellungen.h"

// The speed report: one flat line of technical figures about how fast
// dictation runs on this computer, never audio, text or names; collected
// from what is on disk already and sent along with a token refresh when it
// is due and changed.
namespace quorvel::tempo_bericht {

using Json = nlohmann::ordered_json;

inline constexpr std::size_t MAX_GPU_NAME = 64;
inline constexpr std::size_t WHISPER_LOG_SCHWANZ = 524288;
inline constexpr double MINDESTABSTAND_S = 14400;
inline constexpr std::size_t MAX_BYTES = 2048;
inline constexpr std::size_t MAX_TEXT = 64;

const std::vector<std::string>& ERLAUBTE_FELDER();

// The value rules. None raises.
std::optional<std::string> _als_str(const Json& wert, std::optional<std::size_t> max_len = std::nullopt);
// Not negative, finite, no boolean; rounded ties-to-even when asked.
std::optional<double> _als_zahl(const Json& wert, std::optional<int> runden = std::nullopt);
// A boolean as 1 or 0, a fraction truncated; infinity and NaN give none.
std::optional<long long> _als_int(const Json& wert);
// A number clamped into 0..1.
std::optional<double> _als_anteil(const Json& wert);
// The setting, or `vorgabe` when it cannot be read.
Json _cfg_get(const config::Quelle* config, const std::string& schluessel, const Json& vorgabe = nullptr);

// The performance file as an object, empty when it is missing or broken;
// none: the tracker's own file.
Json _perf_json_lesen(const std::optional<std::filesystem::path>& perf_pfad);
// "vulkan", "cuda" or "cpu" from the recogniser server's last report of its
// compute backend in the last 512 KiB of its log; none when unsure.
std::optional<std::string> _rechenwerk_aus_protokoll(const std::optional<std::filesystem::path>& pfad = std::nullopt);

// The report of this computer from the settings `config` (the performance
// file of the current setup and whispercpp.log in the app data folder
// unless given).
Json sammle(const config::Quelle& config, const std::optional<std::filesystem::path>& perf_pfad = std::nullopt,
            const std::optional<std::filesystem::path>& whisper_log = std::nullopt);

// Whether a report is due: consent allowed, and four hours since the last
// accepted one, or none with a measurement accepted yet and one there now.
bool faellig(const config::Quelle& config, double jetzt);
// SHA-256 of the report without its time and id, keys sorted.
std::string signatur(const Json& d);
// The report restricted to its fields, validated and below MAX_BYTES.
Json begrenze(const Json& d);

}  // namespace quorvel::tempo_bericht
