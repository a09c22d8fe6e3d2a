#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reading crash.log for the error reporter: time stamps at line starts,
// frame lines of the fault handler's dumps, lines of any line end.
namespace quorvel::fehlermelder::crashlog {

// `n` ASCII digits from `von` on.
bool ziffern(std::string_view s, std::size_t von, std::size_t n);
// "YYYY-MM-DD HH:MM:SS" at the start of `z`.
bool stempel_vorn(std::string_view z);
// That stamp as local time in Unix seconds; none when it is no valid time.
std::optional<double> ortszeit(std::string_view z);
// The own place of a frame line `  File "<path>", line <n> in <name>`
// (empty text for a frame of other code); none for any other line, also
// for an ordinary traceback's line with a comma before "in".
std::optional<std::string> rahmen_stelle(std::string_view z);
// The lines, CR LF, CR and LF each ending one.
std::vector<std::string> zeilen_von(const std::string& text);
// Only blanks, tabs, form feeds or vertical tabs.
bool leer(const std::string& z);

}  // namespace quorvel::fehlermelder::crashlog
