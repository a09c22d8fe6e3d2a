#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The comparison form of a path: two texts name the same place when their
// forms are equal, the way Windows treats file names (case does not count).
// Pure text work; links are not resolved and the disk is not asked.
namespace quorvel::path_key {

// Absolute (against the current folder), "." and ".." folded away, lower
// case, without trailing separators; the root "/" becomes the empty text.
std::string form(const std::filesystem::path& path);

// Whether the form `key` equals the form `folder` or lies below it.
bool within(std::string_view key, std::string_view folder);

}  // namespace quorvel::path_key
