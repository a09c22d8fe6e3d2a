#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

// Verified model files: a receipt records that the file at one path had the
// expected SHA-256 and size, with the file's fingerprint at that moment. As
// long as the fingerprint holds, the receipt stands in for hashing the file
// again; a missing, damaged or outdated receipt only costs a new check. No
// state in memory; any thread may call these.
namespace quorvel::asr_integrity {

// A file's state as the file system shows it, without reading it.
struct Fingerprint {
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;  // creation; a rename keeps it
  std::int64_t inode = 0;
  std::int64_t change_time = 0;  // moves with every change, a rename included
  bool operator==(const Fingerprint&) const = default;
};

// The receipt of `path` in the receipts folder `root`: named by the SHA-256
// of the path's comparison form, so every spelling of one path shares it.
std::filesystem::path _receipt(const std::filesystem::path& path, const std::filesystem::path& root);

// Raises std::system_error "Model fingerprint unavailable" for a missing
// file, and for a folder (EISDIR).
Fingerprint _fingerprint(const std::filesystem::path& path);

// True when the receipt of `path` matches `size`, `sha256` (letter case
// counts) and the file as it is now. Reads no file content, writes nothing,
// never raises: quick enough for the interface thread.
bool ready(const std::filesystem::path& path, std::int64_t size, std::string_view sha256,
           const std::filesystem::path& root) noexcept;

// A receipt from the file's present fingerprint, for a file the caller has
// just hashed itself and knows unchanged since; false (and nothing written)
// when the size differs or the system refuses.
bool record_verified(const std::filesystem::path& path, std::int64_t size, std::string_view sha256,
                     const std::filesystem::path& root);

// Renames `src` over `dst` (its errors are raised, then nothing changed) and
// carries a matching receipt of `src` to `dst` when the moved file kept its
// identity; a failure there only leaves `dst` without a receipt.
void move_verified(const std::filesystem::path& src, const std::filesystem::path& dst, std::int64_t size,
                   std::string_view sha256, const std::filesystem::path& root);

// Writes the receipt through a stage file named for this process and
// thread, so concurrent writers never share one and a reader always sees a
// complete receipt. Raises std::system_error.
void _write_receipt(const std::filesystem::path& path, std::int64_t size, std::string_view sha256,
                   const std::filesystem::path& root, const Fingerprint& fingerprint);

}  // namespace quorvel::asr_integrity
