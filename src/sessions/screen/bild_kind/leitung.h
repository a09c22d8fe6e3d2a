#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// The recorder child's link: one JSON object a line over a loopback TCP
// socket, UTF-8 kept raw, lines written whole.
namespace quorvel::bild_kind {

// The object as one line with its line feed; text that is no valid UTF-8
// is replaced rather than refused.
std::string zeile(const nlohmann::json& daten);

// Writes all of `text`; false when the socket is gone.
bool schreibe_alles(int fd, const std::string& text);

// Reads lines from a socket; the reading thread alone uses it.
class ZeilenLeser {
 public:
  explicit ZeilenLeser(int fd) : fd_(fd) {}
  // The next line without its line feed; none at the end of the stream or
  // on a read error.
  std::optional<std::string> naechste();

 private:
  int fd_;
  std::string puffer_;
};

// The line as JSON; none when it is not valid JSON.
std::optional<nlohmann::json> lies_json(const std::string& zeile);

}  // namespace quorvel::bild_kind
