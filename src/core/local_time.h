#pragma once

#include <chrono>
#include <functional>
#include <string>

// Local time as text for file names and records, with a clock tests can fix.
namespace quorvel::local_time {

// `when` in the local time zone, laid out by strftime's `layout`.
std::string format(std::chrono::system_clock::time_point when, const char* layout);

// The current wall-clock time of the clock set_clock installed.
std::chrono::system_clock::time_point current();

// The current local time (of the clock set_clock installed) in `layout`.
std::string now(const char* layout);

// Test seam: the clock `now` reads; an empty function restores the real one.
void set_clock(std::function<std::chrono::system_clock::time_point()> clock);

}  // namespace quorvel::local_time
