#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sessions/sitzung_export/gestalt.h"

// A transcript as a plain text file (UTF-8 with a byte-order mark, CR LF) and
// as Markdown (UTF-8, LF), with the AI summary in front when there is one.
namespace quorvel::sitzung_export {

struct Zusammenfassung {
  std::string worum;
  std::vector<std::pair<std::string, std::optional<double>>> punkte;  // text, seconds
  std::vector<std::string> aufgaben;
};

// The stored summary as the writers print it; none when nothing is in it.
// Raises std::invalid_argument for a value that is no mapping.
std::optional<Zusammenfassung> _zusammenfassung(const Json& z);
// Cleaned to one line, with Markdown's special characters escaped.
std::string _md(const Json& text);

std::filesystem::path schreibe_text(const std::filesystem::path& ordner, std::string_view titel,
                                    const std::tm& beginn, double dauer_s, const Json& saetze,
                                    const Optionen& o = {});
std::filesystem::path schreibe_markdown(const std::filesystem::path& ordner, std::string_view titel,
                                        const std::tm& beginn, double dauer_s, const Json& saetze,
                                        const Optionen& o = {});

}  // namespace quorvel::sitzung_export
