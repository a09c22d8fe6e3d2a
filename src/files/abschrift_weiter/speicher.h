#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The follow-up's read access to a recording folder (sentences, header,
// speaker names, length, source, title) without the library's code, and
// its text files beside the user's source under a free name. The readers
// never raise for missing or malformed files; nothing here writes into the
// recording folder.
namespace quorvel::abschrift_weiter::speicher {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

inline constexpr const char* ERK_ORDNER = "erkennung";
inline constexpr const char* ERK_ERGEBNIS = "ergebnis.json";
inline constexpr const char* META = "sitzung.json";

std::optional<Json> lies_json(const fs::path& pfad);
std::vector<Json> saetze_der(const fs::path& ordner);
Json angaben_der(const fs::path& ordner);
Json namen_der(const fs::path& ordner);
std::optional<double> dauer_der(const fs::path& ordner);
std::optional<fs::path> quelldatei_der(const fs::path& ordner);
std::string titel_der(const fs::path& ordner);
// Safe inside a file name on every system; never empty ("Aufnahme").
std::string sicherer_stamm(const std::string& text);

// "<stem> - <zusatz><endung>", then " (n)" up to 999, beside `quelle`, else
// in `ersatz_ordner`; never over an existing file. Returns the path and
// whether it went to the fallback although a source was given. Raises
// std::system_error ("kein Ordner zum Speichern" when no folder could take it).
std::pair<fs::path, bool> schreibe_neben(const std::optional<fs::path>& quelle, const std::string& stamm,
                                         const std::string& zusatz, const std::string& endung,
                                         const std::string& inhalt,
                                         const std::optional<fs::path>& ersatz_ordner = std::nullopt);

}  // namespace quorvel::abschrift_weiter::speicher
