#pragma once

#include <memory>
#include <optional>
#include <string>

#include "discord/bot/laufteile.h"

// The reader of the bot's event stream: server-sent events on the control
// port, one call of the callback per event, reconnecting a second after a
// broken stream until it is stopped. Includes the run parts' interfaces only.
namespace quorvel::discord_bot::ereignis_leser {

inline constexpr double NEU_VERBINDEN_S = 1.0;
inline constexpr double STOPP_WARTEN_S = 0.5;
// A longer event is dropped: the stream must not grow our memory.
inline constexpr std::size_t EREIGNIS_MAX = 256 * 1024;

// `sende_erlaubt` is asked before each connection (the port's listener is
// the bot); false waits for the next round.
std::shared_ptr<laufteile::EreignisLeser> neu(int port, std::string token, laufteile::Ereignisruf ruf,
                                             std::function<bool()> sende_erlaubt);

// One event block's record ("event:" and "data:" lines): the payload
// object's fields plus "art", "text" always there, "userName" for
// transcripts and answers, every top-level text scrubbed of keys. None for a
// block without a JSON object.
std::optional<nlohmann::ordered_json> ereignis(const std::string& block);

}  // namespace quorvel::discord_bot::ereignis_leser
