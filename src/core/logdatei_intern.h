#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string_view>

// State that the file side and the repeat side of the log module share.
namespace quorvel::logdatei::intern {

// The module's one lock: every append, every rotation, the watch fields and
// the repeat tables. Reentrant: the repeat side appends while holding it.
std::recursive_mutex& sperre();

// Characters appended since the last size check; guarded by sperre().
std::size_t& seit_pruefung();

// Opens `pfad` for appending (creating the file, not its folder), writes
// `bytes` and closes it. False on any file error; passes SperreVerletzt.
bool bytes_anhaengen(const std::filesystem::path& pfad, std::string_view bytes);

double monotonic_now();
std::chrono::system_clock::time_point wall_now();

}  // namespace quorvel::logdatei::intern
