#pragma once

#include <exception>
#include <string>

namespace quorvel::engines {

// The short name of an error's kind ("filesystem_error"), for log lines.
std::string fehlerart(const std::exception& e);

}  // namespace quorvel::engines

#include <stdexcept>
#include <system_error>

namespace quorvel::engines {

// A missing file, as a file-not-found error whose message is what it names
// (the path, or the system's text of a failed program start).
class DateiFehlt : public std::system_error {
 public:
  explicit DateiFehlt(const std::string& text)
      : std::system_error(std::make_error_code(std::errc::no_such_file_or_directory), text), text_(text) {}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

}  // namespace quorvel::engines

namespace quorvel::engines {

// An error that carries its catalogue code, so the message shown for it can
// name the code (the memory guard's "A-106").
class CodeFehler : public std::runtime_error {
 public:
  CodeFehler(std::string code, const std::string& text) : std::runtime_error(text), code(std::move(code)) {}
  std::string code;
};

}  // namespace quorvel::engines
