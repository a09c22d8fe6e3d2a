#pragma once

#include <cstdint>
#include <filesystem>

// The physical memory figures GlobalMemoryStatusEx reports, read from the
// kernel's memory table.
namespace quorvel::platform {

// The machine's physical memory in bytes. Raises std::runtime_error when the
// figure cannot be read.
std::uint64_t total_physical_memory();

// The physical memory programs can have now without swapping, in bytes.
// Raises std::runtime_error when the figure cannot be read.
std::uint64_t available_physical_memory();

// Test seam: the memory table is read from `table` instead; an empty path
// restores the kernel's.
void set_memory_table(std::filesystem::path table);

}  // namespace quorvel::platform
