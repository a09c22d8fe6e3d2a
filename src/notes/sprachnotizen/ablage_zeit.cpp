#include "notes/sprachnotizen/ablage.h"

#include "core/local_time.h"

#include <fmt/format.h>

#include <ctime>

namespace quorvel::sprachnotizen::ablage {

std::string jetzt_iso() {
  const std::time_t t = std::chrono::system_clock::to_time_t(local_time::current());
  std::tm teile{};
  long versatz = 0;
  if (::localtime_r(&t, &teile)) {
    versatz = teile.tm_gmtoff;
  } else {
    ::gmtime_r(&t, &teile);
  }
  const char zeichen = versatz < 0 ? '-' : '+';
  const long betrag = (versatz < 0 ? -versatz : versatz) / 60;
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{:02}:{:02}", teile.tm_year + 1900, teile.tm_mon + 1,
                     teile.tm_mday, teile.tm_hour, teile.tm_min, teile.tm_sec, zeichen, betrag / 60, betrag % 60);
}

}  // namespace quorvel::sprachnotizen::ablage
