#pragma once

#include "notes/sprachnotizen/auswerten.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The backlog of saved recordings: its name forms, saving tracks and rescued
// texts, and deleting old put-away files. Plain functions over paths, no
// state of their own. Qt-free; may include core and the voice notes.
namespace quorvel::sprachnotizen::nachholen {

inline constexpr std::string_view IN_ARBEIT = "inarbeit";
inline constexpr std::string_view LAUFEND = "laufend";
inline constexpr std::string_view FERTIG = "fertig";
inline constexpr std::string_view ERLEDIGT = "erledigt";
inline constexpr std::string_view NICHT_VERSTANDEN = "nicht-verstanden";

using auswerten::Spur;

// "2026-11-13T06:20:00+01:00", 1 -> "2026-11-13T06-20-00p01-00-1.wav";
// `iso` is not checked, only the 25-character form reads back.
std::string sicherungsname(std::string_view iso, long long spur);
// The recording time of a save name (with or without a suffix, or a bare
// stamp); none for every other name.
std::optional<std::string> zeit_aus_namen(std::string_view name);
// The group key the tracks of one recording share.
std::string stamm_von(std::string_view name);
// The first save name for `iso` whose number is free in `ordner`, counting
// S, S.inarbeit and S.laufend as taken; a name, not a path.
std::string freier_name(const std::filesystem::path& ordner, std::string_view iso);
// `name` + "." + `suffix`.
std::string mit_suffix(std::string_view name, std::string_view suffix);

// Writes every track under a free save name, never overwriting; the paths
// written in track order. std::system_error "Aufnahme nicht gesichert: …"
// only when not one track was written. Without `iso` the time is now.
std::vector<std::filesystem::path> sichern(const std::filesystem::path& ordner, const std::vector<Spur>& spuren,
                                           const std::optional<std::string>& iso = std::nullopt);

// Rescues a text whose filing failed into a new file of its own; its path.
std::filesystem::path text_sichern(const std::filesystem::path& ordner, std::string_view text);

// Deletes the regular files directly in `ordner` older than `alter_s`
// seconds; how many. Never raises for a file error.
int aufraeumen(const std::filesystem::path& ordner, double alter_s);

}  // namespace quorvel::sprachnotizen::nachholen
