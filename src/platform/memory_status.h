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

// The commit that can still be charged before allocations fail, in bytes
// (GlobalMemoryStatusEx's ullAvailPageFile). Only under strict overcommit
// (mode 2) does the kernel keep such an account, CommitLimit less
// Committed_AS; otherwise what programs can still have, physical or in swap,
// is MemAvailable plus SwapFree. Raises std::runtime_error when the figures
// cannot be read.
std::uint64_t available_commit();

// Test seam: the memory table is read from `table` instead; an empty path
// restores the kernel's.
void set_memory_table(std::filesystem::path table);
// Test seam: the overcommit mode is read from `datei` instead.
void set_overcommit_file(std::filesystem::path datei);

}  // namespace quorvel::platform
