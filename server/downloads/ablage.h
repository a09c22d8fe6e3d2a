#pragma once

// The release folder as the download service reads it: a request path
// becomes a file of that folder or nothing. Nothing outside the folder is
// ever opened: encoded slashes and backslashes, NUL, dot segments, hidden
// names and symbolic links anywhere on the way are refused before a read.
// May include only the standard library.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::downloads {

// The path below the folder that `roh` (the request target as sent, still
// percent-encoded, query allowed) names, with "/" between its parts; none
// when the target is not one such path.
std::optional<std::string> relativer_pfad(std::string_view roh);

// An open regular file of the folder; closed with the last copy.
class OffeneDatei {
 public:
  OffeneDatei(int fd, std::int64_t groesse) : fd_(fd), groesse_(groesse) {}
  ~OffeneDatei();
  OffeneDatei(const OffeneDatei&) = delete;
  OffeneDatei& operator=(const OffeneDatei&) = delete;

  std::int64_t groesse() const { return groesse_; }
  // Up to `laenge` bytes from `ab` into `ziel`; the count, -1 on failure.
  long lesen(std::int64_t ab, char* ziel, std::size_t laenge) const;

 private:
  int fd_;
  std::int64_t groesse_;
};

// Opens `relativ` (as relativer_pfad gives it) below `ordner`, walking one
// part at a time without following any link; none when any part is missing,
// is a link, or the end is no regular file.
std::shared_ptr<OffeneDatei> oeffnen(const std::filesystem::path& ordner, const std::string& relativ);

}  // namespace quorvel::downloads
