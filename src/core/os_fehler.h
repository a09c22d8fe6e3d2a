#pragma once

#include <string>
#include <system_error>

// The one base of the program's operating-system errors: a handler of
// std::system_error catches every one of them, and kind() tells them apart
// by a stable name (never a type name).
namespace quorvel::core {

class OsFehler : public std::system_error {
 public:
  OsFehler(std::error_code ec, std::string text, std::string kind)
      : std::system_error(ec, text), text_(std::move(text)), kind_(std::move(kind)) {}
  // The error's own text, without the category's wording appended.
  const char* what() const noexcept override { return text_.c_str(); }
  const std::string& text() const { return text_; }
  const std::string& kind() const { return kind_; }

 private:
  std::string text_;
  std::string kind_;
};

}  // namespace quorvel::core
