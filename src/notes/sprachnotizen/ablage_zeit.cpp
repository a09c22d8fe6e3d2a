#include "notes/sprachnotizen/ablage.h"
#include "notes/sprachnotizen/ablage_format.h"

#include "core/local_time.h"

#include <fmt/format.h>

#include <sys/stat.h>

#include <ctime>
#include <limits>

namespace quorvel::sprachnotizen::ablage {

namespace {

std::string iso(std::time_t t) {
  std::tm teile{};
  long versatz = 0;
  // An instant the calendar cannot hold is the epoch; a failing local
  // conversion keeps UTC.
  if (!::gmtime_r(&t, &teile)) t = 0;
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

}  // namespace

std::string iso_aus_unix(long long sekunden) {
  if (sekunden < std::numeric_limits<std::time_t>::min() || sekunden > std::numeric_limits<std::time_t>::max()) {
    sekunden = 0;
  }
  return iso(static_cast<std::time_t>(sekunden));
}

std::string jetzt_iso() { return iso(std::chrono::system_clock::to_time_t(local_time::current())); }

std::string datei_zeit(const std::filesystem::path& pfad) {
  struct stat st {};
  if (::stat(pfad.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return iso(0);
  return iso(st.st_mtim.tv_sec);
}

}  // namespace quorvel::sprachnotizen::ablage
