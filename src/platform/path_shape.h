#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Whether a path text is usable at all, judged by its shape alone, without
// touching the disk (so an unreachable network name is refused at once).
//
// The answer is the empty text for a usable shape, else one verdict word:
// "leer", "zu-lang", "nicht-absolut", "unc-ohne-freigabe", "sonderpraefix",
// "zeichen", "geraetename". The words are the ones the native starter logs,
// so installer and program name a bad path alike.
namespace quorvel::platform {

enum class PathRules {
  Windows,  // drive letters, UNC shares, device names, forbidden characters
  Posix,    // absolute paths beginning with "/"
};

// The rules of the system the program runs on.
inline constexpr PathRules NATIVE_PATH_RULES = PathRules::Posix;

// Longest accepted path, in code points of the text as passed in.
inline constexpr std::size_t PATH_MAX_CHARS = 260;

// Never fails; any text is judged (UTF-8, untrimmed).
std::string_view path_verdict(std::string_view path, PathRules rules = NATIVE_PATH_RULES);

// The form in which two paths name the same entry, judged without the disk:
// made absolute against `ordner` (the current folder when empty), "." and
// ".." collapsed, repeated separators joined. The Windows rules also turn
// every slash into a backslash and fold letter case, as the file system
// does there; POSIX keeps the case, since "a" and "A" are two files here.
std::string vergleichsform(std::string_view path, PathRules rules = NATIVE_PATH_RULES, std::string_view ordner = {});
// The same without folding the case, as GetFullPathNameW gives it: the
// trailing separator goes except after a root ("C:\\", "/").
std::string volle_form(std::string_view path, PathRules rules = NATIVE_PATH_RULES, std::string_view ordner = {});

}  // namespace quorvel::platform
