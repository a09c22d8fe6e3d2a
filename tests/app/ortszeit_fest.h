#pragma once

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "core/local_time.h"

// A fixed local time for one test: the zone UTC+2 without summer time, and
// the local clock reading `*jetzt` (seconds since 1970, which the test may
// move). Both are put back when the object goes.
namespace quorvel::testing {

// Seconds since 1970 of a UTC date and time.
inline double utc(int jahr, int monat, int tag, int stunde, int minute = 0) {
  std::tm t{};
  t.tm_year = jahr - 1900;
  t.tm_mon = monat - 1;
  t.tm_mday = tag;
  t.tm_hour = stunde;
  t.tm_min = minute;
  return static_cast<double>(timegm(&t));
}

class OrtszeitFest {
 public:
  explicit OrtszeitFest(const double* jetzt) {
    const char* zone = std::getenv("TZ");
    alte_zone_ = zone ? std::optional<std::string>(zone) : std::nullopt;
    setenv("TZ", "XXX-2", 1);
    tzset();
    local_time::set_clock([jetzt] {
      return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::duration<double>(*jetzt)));
    });
  }
  ~OrtszeitFest() {
    local_time::set_clock({});
    if (alte_zone_) {
      setenv("TZ", alte_zone_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  OrtszeitFest(const OrtszeitFest&) = delete;
  OrtszeitFest& operator=(const OrtszeitFest&) = delete;

 private:
  std::optional<std::string> alte_zone_;
};

}  // namespace quorvel::testing
