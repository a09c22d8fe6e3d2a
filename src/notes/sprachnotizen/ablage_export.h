#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What leaves the notes folder: a note as plain Markdown, its export into a
// folder the user picks, and the overview file index.json for other programs.
namespace quorvel::sprachnotizen::ablage {

inline constexpr std::string_view INDEX_DATEI = "index.json";
inline constexpr std::string_view INDEX_FORMAT = "quorvel-notizen";
inline constexpr int INDEX_VERSION = 1;

// "# title", a blank line and the text with one LF added; the heading alone
// when the text is only white space.
std::string als_markdown(std::string_view titel, std::string_view text);

// A new .md file named after the title in `ziel`, never replacing one; its path.
std::filesystem::path exportieren(const std::filesystem::path& ziel, std::string_view titel, std::string_view inhalt);

// One note as the dashboard's list holds it; absent values count as empty.
struct IndexNotiz {
  std::optional<bool> lesbar;  // absent: listed
  std::optional<std::string> id;
  std::optional<std::string> titel;
  std::optional<long long> prio;  // absent or 0: the standard priority
  bool erledigt = false;
  std::optional<std::string> erstellt;
  std::optional<std::string> quelle;
  std::optional<std::string> text;
};

// The bytes of index.json for the readable notes, sorted by file name,
// ending in one LF; the same notes always give the same bytes.
std::string index_text(const std::vector<IndexNotiz>& notizen);

// Writes index.json into an existing notes folder when its bytes change;
// true only when it was written. Never raises.
bool index_schreiben(const std::filesystem::path& ordner, const std::vector<IndexNotiz>& notizen);

}  // namespace quorvel::sprachnotizen::ablage
