#pragma once

#include <chrono>
#include <functional>
#include <string>

// Local time as text for file names and records, with a clock tests can fix.
namespace quorvel::ortszeit {

// The current local time in a strftime `format`.
std::string jetzt(const char* format);

// Test seam: the clock `jetzt` reads; an empty function restores the real one.
void set_uhr(std::function<std::chrono::system_clock::time_point()> uhr);

}  // namespace quorvel::ortszeit
