#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "sessions/sitzung_export/gestalt.h"

// A transcript as a paged A4 PDF: the content as an HTML fragment, laid out
// by Qt's text document and painted page by page with "n / N" at the foot.
namespace quorvel::sitzung_export {

// The PDF needs a GUI application object in the process; it is never made
// here, on whatever thread calls, but by the program's main.
class KeineOberflaeche : public std::runtime_error {
 public:
  KeineOberflaeche() : std::runtime_error("PDF-Export braucht eine Qt-Oberflaeche im Prozess") {}
};

std::string _pdf_html(std::string_view titel, const std::tm& beginn, double dauer_s, const Json& saetze,
                      const Wer& wer, const Json& zusammenfassung, const Beschriftung& b);

std::filesystem::path schreibe_pdf(const std::filesystem::path& ordner, std::string_view titel,
                                   const std::tm& beginn, double dauer_s, const Json& saetze,
                                   const Optionen& o = {});

}  // namespace quorvel::sitzung_export
