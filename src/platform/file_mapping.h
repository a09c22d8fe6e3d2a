#pragma once

#include <cstddef>
#include <filesystem>
#include <span>

// A whole file mapped read-only into memory (CreateFileMapping and
// MapViewOfFile), unmapped and closed with the object.
namespace quorvel::platform {

class FileMapping {
 public:
  // Raises std::system_error when the file cannot be opened or mapped; an
  // empty file cannot be mapped.
  explicit FileMapping(const std::filesystem::path& path);
  ~FileMapping();
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;

  std::span<const std::byte> bytes() const { return {data_, size_}; }

 private:
  const std::byte* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace quorvel::platform
