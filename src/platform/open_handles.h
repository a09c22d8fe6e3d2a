#pragma once

#include "platform/result.h"

#include <cstdint>
#include <filesystem>

// Whether any process holds a file open for writing: the question Windows
// answers by refusing an open that does not share write access
// (ERROR_SHARING_VIOLATION) while such a handle exists, inherited ones
// included.
namespace quorvel::platform {

inline constexpr std::uint32_t ERROR_SHARING_VIOLATION = 32;

// value true: no process holds `file` open for writing. Asked through a read
// lease, which the kernel grants only while nobody has the file open for
// writing; where leases are not available, through the open files listed in
// /proc. When neither can answer, a failure: callers read it as "a writer is
// present". A writer present gives value false with ERROR_SHARING_VIOLATION.
Result<bool> no_writer(const std::filesystem::path& file);

// The /proc answer alone: every process's open files compared with `file`.
// A process whose files cannot be read makes the answer unknown (a failure).
Result<bool> no_writer_listed(const std::filesystem::path& file);

}  // namespace quorvel::platform
