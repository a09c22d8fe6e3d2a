#pragma once

#include "notes/verbrauch/verlauf.h"

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>

// The history file "verbrauch-verlauf.json" in the meter's data folder.
namespace quorvel::sprachnotizen::verbrauch {

inline constexpr const char* VERLAUF_DATEI = "verbrauch-verlauf.json";
// A larger file is not read: it counts as damaged.
inline constexpr std::uintmax_t VERLAUF_MAX_BYTES = 8388608;

enum class VerlaufGeladen {
  Fehlt,       // no file yet: the first save creates it
  Geladen,     // merged into the history
  Verweigert,  // access refused: the file stays and must never be overwritten
  Beiseite,    // damaged: moved aside; what was merged before the fault stays
};

// Reads the history file of `daten` into `verlauf`. Never raises.
VerlaufGeladen verlauf_laden(const std::filesystem::path& daten, Verlauf& verlauf) noexcept;

// Writes `text` (Verlauf::als_json, taken under the owner's lock) as the
// history file of `daten`.
std::error_code verlauf_schreiben(const std::filesystem::path& daten, std::string_view text);

}  // namespace quorvel::sprachnotizen::verbrauch
