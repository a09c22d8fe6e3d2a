#pragma once

#include "files/abschrift/fehler.h"

#include <nlohmann/json.hpp>

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// A recording's transcript as a file beside the source it came from (the
// subtitles of Urlaub.mp4 become Urlaub.srt), in one of six formats, never
// over an existing file; where nothing can be written there, in the
// fallback folder. The layout of every format is the session export's.
namespace quorvel::abschrift::export_ {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

struct Exportiert {
  fs::path pfad;
  std::string format;  // the key used: "txt", "srt", "vtt", "md", "docx", "pdf"
  bool ausgewichen = false;
  bool operator==(const Exportiert&) const = default;
};

struct ExportOptionen {
  std::optional<fs::path> ziel_ordner;  // none or empty: beside the source
  std::string du = "Du";
  std::string andere = "Andere";
  std::string sprecher_wort = "Sprecher";
  Json beschriftung;  // null: the German headings
  bool mit_zusammenfassung = true;
  std::optional<fs::path> ersatz_ordner;  // none or empty: the standard export folder
};

// Raises AbschriftFehler "A-FORMAT", "A-SITZUNG", "A-KEIN-TEXT",
// "A-SPEICHERN"; other failures of a writer (the write lock) pass on.
Exportiert exportiere(const fs::path& sitzungsordner, const std::string& format, const ExportOptionen& o = {});

// The file the recording came from (a joint history's first message), or
// none; never asked whether it still exists.
std::optional<fs::path> quelle_von(const Json& angaben);

// The sentences with a marker before each message of a joint history,
// stably by start; anything else unchanged.
Json mit_marken(const Json& saetze, const Json& angaben);

// The normalised key ("word" is "docx", ".SRT" is "srt"); empty when none fits.
std::string format_schluessel(const std::string& format);

// The PDF needs Qt's GUI: its writer is handed in by the part of the program
// that has one. Same parameters as the session export's writers.
using PdfSchreiber = std::function<fs::path(const fs::path& ordner, const std::string& titel, const std::tm& beginn,
                                            double dauer_s, const Json& saetze, const Json& optionen)>;
void setze_pdf_schreiber(PdfSchreiber schreiber);

}  // namespace quorvel::abschrift::export_
