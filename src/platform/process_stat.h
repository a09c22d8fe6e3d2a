#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The kernel's status line of a process (/proc/<pid>/stat), for the process
// calls of this layer.
namespace quorvel::platform::proc_stat {

// The fields after the command name, from the state on (field 3 is index
// 0); empty when there is no such process.
std::vector<std::string> stat_fields(int pid);

inline constexpr std::size_t STATE = 0;        // field 3
inline constexpr std::size_t PPID = 1;         // field 4
inline constexpr std::size_t UTIME = 11;       // field 14, clock ticks
inline constexpr std::size_t STIME = 12;       // field 15, clock ticks
inline constexpr std::size_t START_TIME = 19;  // field 22

// Neither a zombie nor dead.
bool alive(const std::vector<std::string>& fields);

}  // namespace quorvel::platform::proc_stat
