#pragma once

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The dashboard's page settings: one flat record of 34 known fields (the
// older notes app's names and defaults) plus whatever unknown fields a file
// held, the clamping that makes any input a complete valid record, and the
// fallback load and save of `einstellungen.json` for when the notes storage's
// own settings code is not used.
namespace quorvel::notiz_dashboard {

inline constexpr std::string_view EINSTELLUNGEN_DATEI = "einstellungen.json";
inline constexpr long long ZOOM_MIN = 70;
inline constexpr long long ZOOM_MAX = 200;
inline constexpr long long ZOOM_SCHRITT = 10;
inline constexpr long long FARBEN = 8;
inline constexpr long long MIKROFONE_MAX = 6;

// The default record, in the order fields are written; callers copy it.
const nlohmann::ordered_json& vorgaben();

// A complete record: `roh`'s fields over `basis`'s over the defaults, every
// known field brought to its type and range, unknown ones kept as they are.
// `basis` is null or a record this function made. Never raises.
nlohmann::ordered_json einstellungen_klemmen(const nlohmann::ordered_json& roh, const nlohmann::ordered_json& basis);
nlohmann::ordered_json einstellungen_klemmen(const nlohmann::ordered_json& roh);

inline constexpr std::string_view NOTIZ_UEBERNOMMEN = "uebernommen";
inline constexpr std::string_view NOTIZ_KAPUTT = "kaputt";

// The record and the load's note: NOTIZ_UEBERNOMMEN, NOTIZ_KAPUTT or none.
using GeladeneEinstellungen = std::pair<nlohmann::ordered_json, std::optional<std::string>>;

// The own file of `daten` when it exists (unreadable: the defaults and
// "kaputt", the file left alone), else once the older app's file
// (`alte_datei`, else alte_einstellungen_pfad()). Never raises for files.
GeladeneEinstellungen einstellungen_laden(const std::optional<std::filesystem::path>& daten,
                                          const std::optional<std::filesystem::path>& alte_datei = std::nullopt);

// Writes the clamped record atomically (two-space indent, raw UTF-8, LF, no
// final line feed) through "einstellungen.json.<pid>.neu". An unreadable file
// in the way is set aside first, so a save never destroys what a load could
// not read. None on success or without `daten`, else the system's error text.
std::optional<std::string> einstellungen_speichern(const std::optional<std::filesystem::path>& daten,
                                                   const nlohmann::ordered_json& e);

// The older app's settings file in the roaming app data folder.
std::filesystem::path alte_einstellungen_pfad();

// The zoom as a multiple of ZOOM_SCHRITT within ZOOM_MIN..ZOOM_MAX (100 for
// anything unreadable); a step up, down, or back to 100 for `richtung` 0.
long long zoom_klemmen(const nlohmann::ordered_json& p);
long long zoom_schritt(long long jetzt, long long richtung);

}  // namespace quorvel::notiz_dashboard
