#pragma once

#include <filesystem>
#include <string>

#include "sessions/sitzung_export/gestalt.h"

// A transcript as a Word document: an Office Open XML package of six XML
// parts this module writes itself, Deflate-compressed in a ZIP archive whose
// entries carry one fixed time, so the same transcript gives the same bytes.
namespace quorvel::sitzung_export {

// Text fit for XML character data and attribute values.
std::string _x(const Json& text);
std::string _lauf(const std::string& text, bool fett = false, bool grau = false);
std::string _absatz(const std::string& laeufe, const char* stil = nullptr);
std::string _docx_koerper(std::string_view titel, const std::tm& beginn, double dauer_s, const Json& saetze,
                          const Wer& wer, const Json& zusammenfassung, const Beschriftung& b);
// The six parts in their order, each as (entry name, XML text).
std::vector<std::pair<std::string, std::string>> _docx_teile(std::string_view titel, const std::string& koerper);

std::filesystem::path schreibe_word(const std::filesystem::path& ordner, std::string_view titel,
                                    const std::tm& beginn, double dauer_s, const Json& saetze,
                                    const Optionen& o = {});

}  // namespace quorvel::sitzung_export
