#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// The voice bot's one error for the user: a code for programs and one
// everyday sentence, scrubbed of anything shaped like a key. Includes only
// the standard library.
namespace quorvel::discord_bot::fehler {

// The text with every run shaped like a bot key replaced by
// "[Schlüssel entfernt]" and then every whole word of 32 or more ASCII
// letters and digits by "[entfernt]". Invalid UTF-8 reads as U+FFFD.
// Never raises for a text; an inner failure gives "[entfernt]".
std::string ohne_schluessel(std::string_view text) noexcept;

class DiscordBotFehler : public std::runtime_error {
 public:
  DiscordBotFehler(std::string_view code, std::string_view text);
  // A code given as a number is kept as its decimal text.
  DiscordBotFehler(long long code, std::string_view text);

  const std::string& code() const noexcept { return code_; }
  // The scrubbed sentence, also what what() shows; the code is not in it.
  const std::string& text() const noexcept { return text_; }

 private:
  std::string code_;
  std::string text_;
};

}  // namespace quorvel::discord_bot::fehler
