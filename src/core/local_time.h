#pragma once

#include <chrono>
#include <string>

namespace quorvel::local_time {

// `when` in the local time zone, laid out by strftime's `layout`.
std::string format(std::chrono::system_clock::time_point when, const char* layout);

}  // namespace quorvel::local_time
