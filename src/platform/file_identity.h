#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

// What identifies one state of a file without reading it: a rewrite, an
// attribute change or another file at the same path each show in it.
namespace quorvel::platform {

struct FileIdentity {
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;   // last write
  std::int64_t birth_ns = 0;   // creation; 0 where the file system keeps none
  std::int64_t change_ns = 0;  // any change of content or metadata, a rename included
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool is_directory = false;
};

// Follows links. Raises std::system_error with the system's error code.
FileIdentity file_identity(const std::filesystem::path& path);

// The same without raising: none, and the system's error code in `fehler`,
// where the file cannot be looked at. For the callers that ask about a file
// that is often simply not there (a first start has none of them), where a
// raised error would be ordinary control flow.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path, std::error_code& fehler) noexcept;

}  // namespace quorvel::platform
