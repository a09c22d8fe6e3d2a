#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// src/sessions/sitzung_export/ (namespace quorvel::sitzung_export): the
// transcript writers (text, Markdown, subtitles, Word; PDF in pdf/) and what
// they share. Qt-free apart from pdf/; includes core and platform only.
//
// Where an export goes and how it is put there: a clean, free file name
// made from the title and start (or a name the caller gives), the whole file
// written under an in-between name in the target folder and published in one
// step without ever overwriting anything.
namespace quorvel::sitzung_export {

using Json = nlohmann::ordered_json;

// The characters a file name may not hold (each becomes "-").
bool verboten(char32_t c);
// The characters no export format can hold (they are invalid in XML).
bool xml_ungueltig(char32_t c);

// The default export folder: Downloads (the desktop's, else the one in the
// home folder, else the home folder itself) joined with the program's name,
// created when missing; the base itself when it cannot be created.
std::filesystem::path standard_ordner();

// "Wochenplanung 2026-10-10.txt": a cleaned title and the start's date, or
// the start's date and time when the title leaves nothing.
std::string dateiname(std::string_view titel, const std::tm& beginn, std::string_view endung = {});
// A name the caller gives, cleaned for a file name, or `ersatz`.
std::string stammname(std::string_view name, std::string_view ersatz = {});

// The first of "stamm endung", "stamm (2) endung", ... in `ordner` that
// nothing stands at, not even a dangling link.
std::filesystem::path _freier_pfad(const std::filesystem::path& ordner, std::string_view stamm,
                                   std::string_view endung);

// Writes the export: `schreiber` fills the in-between path it gets with the
// whole file; it is forced to disk and published under the free name of
// `stamm` (or of title and date) with `endung`. Returns the final path.
// Errors of the folder, the writer or the publish reach the caller; no
// in-between file and no partial file stay behind.
using Schreiber = std::function<void(const std::filesystem::path& zwischen)>;
std::filesystem::path _schreibe_atomar(const std::filesystem::path& ordner, std::string_view titel,
                                       const std::tm& beginn, std::string_view endung, const Schreiber& schreiber,
                                       const std::optional<std::string>& stamm = std::nullopt);

// A value as text for an export, every character no format can hold
// replaced by U+FFFD; none, false, 0 and "" give "". Numbers and truth
// values read as the program has always written them ("5", "2.5", "True").
std::string _bereinige(const Json& wert);
std::string _bereinige(std::string_view text);
inline std::string _bereinige(const std::string& text) { return _bereinige(std::string_view(text)); }
inline std::string _bereinige(const char* text) { return _bereinige(std::string_view(text)); }
// _bereinige, then white space runs made one blank and the ends trimmed.
std::string _bereinigt_einzeilig(const Json& wert);

// Writes `bytes` to `pfad` in one piece (a writer's last step).
void schreibe_bytes(const std::filesystem::path& pfad, std::string_view bytes);

// Small helpers every writer uses: a member of a record or null; Python's
// truth of a value (none, false, 0, "" and empty containers are false);
// every occurrence of `von` replaced, left to right.
const Json& feld(const Json& eintrag, const char* name);
bool wahr(const Json& wert);
std::string ersetze(std::string s, std::string_view von, std::string_view zu);

// _bereinige, then escaped for markup: &, <, >, " and ' as references, the
// apostrophe as `apostroph` (the formats write it differently).
std::string maskiere(const Json& text, std::string_view apostroph);

// Local date and time in strftime's form ("%Y-%m-%d %H:%M").
std::string zeitform(const std::tm& t, const char* form);

}  // namespace quorvel::sitzung_export
