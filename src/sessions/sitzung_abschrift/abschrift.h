#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the transcript view reads of a stored recording: its sentences with
// times and speakers, the speakers' display names, and the search over all
// recordings that serves when the index search cannot. Qt-free; none of it
// raises on what the files hold.
namespace quorvel::sitzung_abschrift {

using Json = nlohmann::ordered_json;

inline constexpr const char* META = "sitzung.json";
inline constexpr const char* ERK_ORDNER = "erkennung";
inline constexpr const char* ERK_ERGEBNIS = "ergebnis.json";

// A file's JSON object (bad UTF-8 read as U+FFFD, a byte-order mark
// refused), or none.
std::optional<Json> _lies(const std::filesystem::path& pfad);
// A finite number (true and false as 1 and 0, a text spelling a number),
// else `ersatz`.
double _zahl(const Json& wert, double ersatz = 0.0);
// {nr, start_s, ende_s, text, sprecher, spur} by start; `nr` is the place
// in the file, gaps and all.
std::vector<Json> saetze_aus(const std::optional<Json>& ergebnis);
// Speaker id to the name shown; the user's names win over the list's.
Json namen_aus(const std::optional<Json>& kopf);

// Full case folding ("Straße" and "STRASSE" both give "strasse").
std::string _normiere(const std::string& text);
// The sentence shortened around its first find to `breite` code points,
// with the [von, bis) ranges of the finds inside it.
std::pair<std::string, std::vector<std::pair<int, int>>> ausschnitt(const std::string& text,
                                                                     const std::vector<std::string>& woerter,
                                                                     int breite = 140);
// The search without an index: every word in one sentence, newest folder
// names first, at most `limit` hits; `besitzer` none shows every owner.
std::vector<Json> ersatz_finde(const std::filesystem::path& basis, const std::optional<std::string>& besitzer,
                               const std::string& frage, int limit = 50);

}  // namespace quorvel::sitzung_abschrift
