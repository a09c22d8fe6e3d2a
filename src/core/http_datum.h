#pragma once

#include <optional>
#include <string_view>

// Dates as HTTP and mail headers write them ("Sun, 06 Nov 1994 08:49:37 GMT",
// "Sunday, 06-Nov-94 08:49:37 GMT", "6 Nov 1994 08:49:37 +0100", the asctime
// form "Sun Nov  6 08:49:37 1994").
namespace quorvel::http_datum {

struct Zeitpunkt {
  // Unix seconds, read as UTC when no zone was given.
  double sekunden = 0.0;
  // Whether the text named its zone; "-0000" says the zone is unknown.
  bool mit_zone = false;
};

// None for text that is no such date.
std::optional<Zeitpunkt> lesen(std::string_view text);

}  // namespace quorvel::http_datum
