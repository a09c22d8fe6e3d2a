#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// User data that goes away goes into the recycle bin, never for good: before
// a move the bin's own rules are asked whether it would really keep the
// path, and where it would delete it at once nothing happens at all.
namespace quorvel::daten_papierkorb {

inline constexpr const char* POLICY_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
inline constexpr const char* BITBUCKET_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\BitBucket";

// Why the bin would not keep `absolut` (one of five sentences), or "".
std::string papierkorb_aus(const std::string& absolut);
// Whether the file, or all files below the folder, exceed `grenze` bytes;
// stops counting as soon as they do. In doubt false.
bool zu_gross(const std::string& absolut, std::uint64_t grenze);
// Moves a file or folder into the bin without any window; true only when it
// went there and is gone from its place.
bool wegwerfen(const std::filesystem::path& pfad);

}  // namespace quorvel::daten_papierkorb
