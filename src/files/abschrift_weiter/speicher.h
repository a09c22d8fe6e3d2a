#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <stdexcept>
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

// The follow-up's results inside the recording: one file per kind and
// variant, weiter/<art>[.<variante>].json, with the fingerprint of the
// sentences it came from. Writes are atomic and serialised by one lock for
// the process; reading is strict and a file that does not fit is absent.
inline constexpr int VERSION = 1;
inline constexpr const char* UNTERORDNER = "weiter";
const std::vector<std::string>& arten();
bool art_ok(const std::string& art);
bool variante_ok(const Json& variante);

// Raises std::invalid_argument "art oder variante ungueltig".
fs::path pfad_von(const fs::path& ordner, const std::string& art, const std::string& variante = "");
// The first 24 hex digits of SHA-256 over "start|ende|sprecher|text\n" per sentence.
std::string fingerabdruck(const std::vector<Json>& saetze);

struct SchreibOptionen {
  std::string sprache;
  std::optional<std::vector<Json>> saetze;
};
// Raises the invalid_argument of pfad_von or std::system_error; an error
// leaves the old file as it was.
fs::path schreibe(const fs::path& ordner, const std::string& art, const std::string& variante, const Json& daten,
                  const SchreibOptionen& optionen = {});
std::optional<Json> lies(const fs::path& ordner, const std::string& art, const std::string& variante = "");
// Whether the stored result came from other sentences than the recording's
// now. The transcript is read again only when its size, modification time or
// inode moved since it was last hashed (or it was written within the last
// seconds), so asking again costs a stat.
bool veraltet(const fs::path& ordner, const Json& eintrag);
// {art, variante, erstellt} per valid stored result, by file name.
std::vector<Json> vorhanden(const fs::path& ordner);
// True when it wrote a changed check mark of one task.
bool haken_setzen(const fs::path& ordner, const Json& index, bool erledigt);

}  // namespace quorvel::abschrift_weiter::speicher
