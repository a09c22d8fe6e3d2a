#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class QGuiApplication;

// The program's own font files, known to Qt for this process, with a chain of
// system families behind the main one. Runs before the style sheet and any
// QML text, so both find the families; it never stops a start.
namespace quorvel::ui::fonts {

inline constexpr std::string_view HAUPTSCHRIFT = "Geologica";
inline const std::vector<std::string> ERSATZKETTE{"Segoe UI",         "Yu Gothic UI",      "Microsoft YaHei UI",
                                                  "Malgun Gothic",    "Segoe UI Historic", "Segoe UI Symbol"};

// Registers every .ttf/.otf of the fonts folder once (equal files once) and
// returns the registered families, sorted, each once. Without a
// QGuiApplication Qt's font database cannot be used: empty list.
std::vector<std::string> load_fonts();

// The registration of load_fonts() on a thread of its own, so the start's
// next steps run beside it; load_fonts() afterwards takes its result (waiting
// for the rest if it has not ended) and sets the fallback chain and the
// hinting as always. Qt's font database may be used from any thread; the
// interface thread must not resolve a font of the program's families before
// that load_fonts() call. No thread without a QGuiApplication. Join it
// before the application goes.
std::jthread registrieren_nebenher();

// The paths without files whose bytes equal an earlier one's; an unreadable
// file stays for Qt to judge.
std::vector<std::filesystem::path> ohne_doppelte(const std::vector<std::filesystem::path>& pfade);

// The substitutes Qt then holds for `familie`; empty on failure.
std::vector<std::string> ersatzkette_setzen(std::string_view familie = HAUPTSCHRIFT);

// Medium weight, vertical-only hinting: the main family has no hinting of
// its own, and full hinting opens gaps in words at small sizes.
void grundschrift_setzen(QGuiApplication& app);

std::filesystem::path _fonts_dir();
// Test seam: another fonts folder; none restores the program's own.
void _set_fonts_dir_for_tests(std::optional<std::filesystem::path> dir);

}  // namespace quorvel::ui::fonts
