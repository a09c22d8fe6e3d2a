#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

// Our own reader and appender of Discord's Local Storage (a LevelDB folder)
// and the codec of its values. Qt-free; includes only core.
namespace quorvel::discord::leveldb {

// Damaged or unexpected bytes met by the readers; what() is one fixed
// lowercase word ("crc", "torn", ...). The caller decides what it means.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The one error of the profile writer, a fixed code that is also its text.
class ProfileError : public std::runtime_error {
 public:
  explicit ProfileError(const std::string& c) : std::runtime_error(c), code(c) {}
  std::string code;
};

// The codes the transaction passes on unchanged; every other failure
// reaches the caller as "storage".
inline constexpr std::array<std::string_view, 5> PUBLIC_ERRORS{"schema", "ownership", "changed", "conflict",
                                                              "missing"};

}  // namespace quorvel::discord::leveldb
