#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

// Finding recording children that still record: a connection file names a
// process by id and start time, so a dead child's file, or its id taken by
// another process since, is told apart from a live child.
namespace quorvel::sitzung_kind {

// The start time of process `pid` as the connection file records it; 0 when
// it cannot be read.
std::int64_t startzeit(int pid) noexcept;

// `pid` runs and, when `startzeit` is not 0, is still the process that
// started then. Never raises.
bool lebt_prozess(std::int64_t pid, std::int64_t startzeit) noexcept;

// A child records in `ordner` now. A missing or damaged connection file
// makes only this folder not alive.
bool lebt(const std::filesystem::path& ordner);

// The folders directly under `basis` in which a child records now, in
// listing order; empty when `basis` is no folder. A listing error of an
// existing base reaches the caller as std::filesystem::filesystem_error.
std::vector<std::filesystem::path> laufende(const std::filesystem::path& basis);

}  // namespace quorvel::sitzung_kind
