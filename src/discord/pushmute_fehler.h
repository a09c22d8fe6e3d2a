#pragma once

#include <stdexcept>
#include <string>

namespace quorvel::discord_pushmute {

// A refusal of the push-mute guard; its text is a translation key that the
// receiver turns into the user's sentence.
class PushMuteError : public std::runtime_error {
 public:
  explicit PushMuteError(const std::string& schluessel) : std::runtime_error(schluessel) {}
};

}  // namespace quorvel::discord_pushmute
