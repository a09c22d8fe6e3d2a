#pragma once

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

// When voice messages and phone recordings were made, and in which order
// several of them belong: from the messengers' and recorders' file names,
// else from the file's modification time. Local wall-clock times without a
// zone; whoever stores one attaches the zone. Never raises for a path.
namespace quorvel::abschrift::namen {

using LokaleZeit = std::chrono::local_time<std::chrono::microseconds>;

struct Dateizeit {
  std::filesystem::path pfad;
  LokaleZeit zeit;
  bool genau = true;   // false: only the day is known
  long long nummer = 0;  // a WhatsApp short name's counter
  std::string quelle;  // "whatsapp", "telegram", "name" or "dateizeit"
  bool operator==(const Dateizeit&) const = default;
};

Dateizeit zeitstempel(const std::filesystem::path& pfad);
// Stable: by time (a WhatsApp day's messages by their counter alone), then
// counter, then lower-case name.
std::vector<Dateizeit> sortiere(const std::vector<std::filesystem::path>& pfade);

// The file's modification time as local time; the epoch's start for a file
// that cannot be asked.
LokaleZeit mtime(const std::filesystem::path& pfad);
// The point in time a local wall-clock time stands for, by this machine's
// zone (to the second).
std::time_t als_time_t(LokaleZeit zeit);

}  // namespace quorvel::abschrift::namen
