#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

// How the usage meter keeps its two files: written whole through a ".tmp"
// neighbour, a damaged one moved aside as "<name>.kaputt-<n>" (n 1..999).
namespace quorvel::sprachnotizen::verbrauch {

// Creates the missing folders and replaces `pfad` by `text` in one rename.
std::error_code atomar(const std::filesystem::path& pfad, std::string_view text);

// Moves a damaged file to its first free set-aside name; with all 999 taken,
// or when the move is refused, the file stays. Never fails.
void beiseite(const std::filesystem::path& pfad, std::string_view grund) noexcept;

}  // namespace quorvel::sprachnotizen::verbrauch
