#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/path_shape.h"

// The comparison form of a path: two texts name the same place when their
// forms are equal, by the file-name rules of the system (here case counts;
// under Windows rules it does not). Pure text work; links are not resolved
// and the disk is not asked.
namespace quorvel::path_key {

// Absolute (against the current folder), "." and ".." folded away, without
// trailing separators, lower case under Windows rules; the root "/" becomes
// the empty text.
std::string form(const std::filesystem::path& path,
                 platform::PathRules rules = platform::NATIVE_PATH_RULES);

// Whether the form `key` equals the form `folder` or lies below it.
bool within(std::string_view key, std::string_view folder);

}  // namespace quorvel::path_key
