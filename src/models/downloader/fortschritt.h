#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/clock.h"

// Progress reports of the download path, the checksum of a finished file,
// the memo of files the download just verified and the free-space check.
namespace quorvel::downloader {

// The caller's progress callback. `report` gets (done, total) in bytes,
// total 0 while unknown; throwing its own exception there cancels. `phase`
// and `verify` are optional: a section of the work ("verifying") and the
// real reading progress of a checksum. A relay copies the whole struct and
// replaces `report` only, so both survive any number of relays.
struct Progress {
  std::function<void(std::int64_t done, std::int64_t total)> report;
  std::function<void(const std::string& name)> phase;
  std::function<void(std::int64_t done, std::int64_t total)> verify;

  explicit operator bool() const { return static_cast<bool>(report); }
};

inline constexpr platform::Micros MELDE_ABSTAND{200'000};
inline constexpr std::size_t HASH_CHUNK = 1048576;
inline constexpr std::int64_t PLATZ_RESERVE = 268435456;
inline constexpr std::string_view PHASE_VERIFYING = "verifying";

// The SHA-256 of the file's bytes as 64 lower-case hex digits, read in
// blocks of `chunk` bytes, with the bytes read reported to `progress`.
// Operating-system errors of opening and reading pass as std::system_error.
std::string sha256_file(const std::filesystem::path& path, std::size_t chunk = HASH_CHUNK,
                        const Progress& progress = {}, platform::Clock& uhr = *platform::system_clock());

// Whether the download verified this very file against `sha256` and it has
// not changed since; lets a caller write its receipt without reading again.
bool war_geprueft(const std::filesystem::path& path, const std::string& sha256, std::int64_t size);

// Throws DownloadError "platte_voll" unless the volume of `ordner` has room
// for `noetig` bytes plus PLATZ_RESERVE; silent when it cannot be measured.
void platz_pruefen(const std::filesystem::path& ordner, std::int64_t noetig);

}  // namespace quorvel::downloader
