#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <string_view>
#include <utility>

// Which main sentence tells the user about a crash of the previous run, and
// whether the crashed module is a graphics driver. Pure functions over the
// crash record; no user interface.
namespace quorvel::absturz_text {

// The record's module without folder when it is a name fit to show (a
// library or program file name), else the empty text. Never raises.
std::string modul_anzeige(const nlohmann::ordered_json& ergebnis);

// The translation key of the main sentence for "banner", "dialog" or "tray"
// and its placeholders (only `modul`, when a module is fit to show);
// std::out_of_range for another kind.
std::pair<std::string, std::map<std::string, std::string>> satz_schluessel(std::string_view art,
                                                                           const nlohmann::ordered_json& ergebnis);

// True when nothing in the sentence is matter a user cannot use: a hex
// number, a file extension, a catalogue short word, a path, "crash.log" or
// the internal words for markers, access faults and stacks. Never raises.
bool ist_alltagstauglich(const nlohmann::ordered_json& satz) noexcept;

}  // namespace quorvel::absturz_text

namespace quorvel::absturz {

// True when the module, without folder, case and a final ".dll" or ".sys",
// is one of the user-mode graphics drivers or the system's graphics runtime.
bool ist_grafiktreiber(std::string_view modul);

}  // namespace quorvel::absturz
