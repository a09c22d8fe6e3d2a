#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

// How the dictionary page's values become the dictionary's: replacement rows
// and block words as the page holds them, and the shipped block-word list.
// Qt-free.
namespace quorvel::fenster {

// Rows of `source` and `target` as a replacement map: both trimmed, rows
// without a source (or no map) dropped; a source seen again keeps its first
// place and takes the last target. Sources are told apart by case.
nlohmann::ordered_json ersetzungen_normalisieren(const nlohmann::ordered_json& zeilen);

// The trimmed, non-empty texts of a list, in order.
std::vector<std::string> woerter_normalisieren(const nlohmann::ordered_json& liste);

// The dictionary stage of the text page's preview: the page's replacements,
// then its block words when switched on (mode "mask" unless given).
std::string woerterbuch_vorschau(const nlohmann::ordered_json& stand, const std::string& text);

// One word per line, trimmed, without blank and "#" lines, in file order;
// empty when the file is missing or not UTF-8.
std::vector<std::string> blockwoerter_aus_datei(const std::filesystem::path& pfad);

}  // namespace quorvel::fenster
