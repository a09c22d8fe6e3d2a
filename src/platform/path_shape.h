#pragma once

#include <cstddef>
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

}  // namespace quorvel::platform
