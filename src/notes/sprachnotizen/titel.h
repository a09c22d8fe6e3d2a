#pragma once

#include <optional>
#include <string>
#include <string_view>

// The one form of every voice-note title, the rule title made without AI,
// and a title the user says outright. Pure functions; includes core/text only.
namespace quorvel::sprachnotizen::titel {

inline constexpr int HOECHSTWOERTER = 5;
inline constexpr std::string_view ERSATZTITEL = "Notiz";

// First usable line, no Markdown marks or label, words trimmed of quotes and
// punctuation, at most five words; "Notiz" when nothing is left.
std::string kuerzen(std::string_view titel);
// The start of what was said without fillers, intro words and a spoken priority.
std::string notfall(std::string_view wortlaut);
// „Titel soll X heißen“, „Titel: X“, „mit dem Titel X“, already shortened.
std::optional<std::string> ausdruecklich(std::string_view wortlaut);
// A title the user typed: runs of white space become one blank, none at the ends.
std::string woerter_verbinden(std::string_view titel);

}  // namespace quorvel::sprachnotizen::titel
