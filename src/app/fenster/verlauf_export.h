#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Where and under which name the history export is written. Qt-free.
namespace quorvel::fenster {

// The format key of an export: empty means "txt", lower-cased, leading dots
// dropped. Only "txt", "csv", "md" and "markdown" are exports; any other key
// gives none, as it would name a file whose content it does not hold.
std::optional<std::string> export_schluessel(std::string_view fmt);

// The product's folder in the downloads folder, created on demand; the
// downloads folder itself when it cannot be made.
std::filesystem::path export_ordner();

// "quorvel-verlauf." and the key, in `ordner`.
std::filesystem::path export_datei(const std::filesystem::path& ordner, const std::string& schluessel);

// Where an export to `gewaehlt` is written, with every link resolved: a file
// inside the export folder as it stands in the downloads folder. None for a
// path that leads anywhere else, through "..", a link, or a folder that a
// link put in the export folder's place.
std::optional<std::filesystem::path> export_ziel(const std::filesystem::path& gewaehlt);

}  // namespace quorvel::fenster
