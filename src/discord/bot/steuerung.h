#pragma once

#include <nlohmann/json_fwd.hpp>

// The running bot's control interface as the service uses it. The client
// that speaks to the bot's control port stands behind this; the service only
// holds one while a bot runs. Includes the JSON forward declarations only.
namespace quorvel::discord_bot::steuerung {

class Steuerung {
 public:
  virtual ~Steuerung() = default;
  // Hands settings to the bot (PUT /config); a refusal or an unreachable
  // bot raises fehler::DiscordBotFehler "steuerung".
  virtual void config_setzen(const nlohmann::ordered_json& teil) = 0;
  virtual void stoppen() noexcept = 0;
};

}  // namespace quorvel::discord_bot::steuerung
