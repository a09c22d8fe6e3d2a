#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// State that the file side and the repeat side of the log module share.
namespace quorvel::logdatei::intern {

// The module's one lock: every append, every rotation, the watch fields and
// the repeat tables. Reentrant: the repeat side appends while holding it.
std::recursive_mutex& sperre();

// Characters appended since the last size check; guarded by sperre().
std::size_t& seit_pruefung();

// An open file descriptor (opened with O_CLOEXEC, new files 0666 before the
// umask), closed when it goes.
class Datei {
 public:
  Datei(const std::filesystem::path& pfad, int flags);
  Datei(const Datei&) = delete;
  Datei& operator=(const Datei&) = delete;
  ~Datei();
  bool offen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  bool schliessen();

 private:
  int fd_;
};

// All of `bytes` at the descriptor's position; false on an error.
bool schreiben(int fd, std::string_view bytes);
// Up to `anzahl` bytes from offset `ab` (fewer at the end); nullopt on an error.
std::optional<std::string> lesen(int fd, std::int64_t ab, std::int64_t anzahl);

// Opens `pfad` for appending (creating the file, not its folder), writes
// `bytes` and closes it. False on any file error; passes SperreVerletzt.
bool bytes_anhaengen(const std::filesystem::path& pfad, std::string_view bytes);

double monotonic_now();
std::chrono::system_clock::time_point wall_now();

}  // namespace quorvel::logdatei::intern
