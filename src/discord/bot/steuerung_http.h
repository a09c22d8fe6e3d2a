#pragma once

#include <memory>
#include <optional>
#include <string>

#include "discord/bot/laufteile.h"

// The client of the running bot's control interface on the loopback
// address, with the run's bearer token. Includes the run parts' interfaces
// only.
namespace quorvel::discord_bot::steuerung_http {

inline constexpr double ZEIT_S = 5.0;
inline constexpr double BEENDEN_S = 3.0;
inline constexpr double BEITRETEN_S = 30.0;

// `pid`: the bot's process. The token goes to the port only once its
// listener is seen to be that process: the bot names the port itself, and
// another program could have answered on it.
std::shared_ptr<laufteile::Steuerung> neu(int port, std::string token, std::optional<int> pid);

}  // namespace quorvel::discord_bot::steuerung_http
