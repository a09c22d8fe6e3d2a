#pragma once

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <string>

// The parts of one bot run that the service holds and ends but that speak to
// the bot program or run the speech servers: the client of the bot's control
// interface, the reader of its event stream, and the two speech services.
// Each stands behind an interface here; the service never needs more of
// them than this. Includes the JSON forward declarations only.
namespace quorvel::core {
class CancelEvent;
}

namespace quorvel::discord_bot::laufteile {

class EreignisLeser;
// One event of the bot: its payload's fields plus "art", its name.
using Ereignisruf = std::function<void(const nlohmann::ordered_json&)>;

class Steuerung {
 public:
  virtual ~Steuerung() = default;
  // Hands settings to the bot (PUT /config); a refusal or an unreachable
  // bot raises fehler::DiscordBotFehler "steuerung".
  virtual void config_setzen(const nlohmann::ordered_json& teil) = 0;
  // The bot's status object (online, error, loading, ...); "steuerung"
  // when the bot does not answer.
  virtual nlohmann::ordered_json status() = 0;
  // The bot's servers with their voice channels (GET /channels); an answer
  // that is no list counts as empty.
  virtual nlohmann::ordered_json kanaele() = 0;
  // POST /join with guildId and channelId, up to 30 s; POST /leave.
  virtual void beitreten(const std::string& guild_id, const std::string& channel_id) = 0;
  virtual void verlassen() = 0;
  // Asks the bot to shut down (POST /shutdown, 3 s); never raises.
  virtual void beenden() noexcept = 0;
  // A reader of the bot's event stream (GET /events) that calls `ruf` on
  // its own thread once started.
  virtual std::shared_ptr<EreignisLeser> leser(Ereignisruf ruf) = 0;
};

class EreignisLeser {
 public:
  virtual ~EreignisLeser() = default;
  virtual void starten() = 0;
  // Closes the stream; waits for the reader's thread at most 0.5 s.
  virtual void stoppen() noexcept = 0;
};

// The recognition server's or the speech output's service: starts its
// program on demand and stops it.
class Sprachdienst {
 public:
  virtual ~Sprachdienst() = default;
  // Starts the program and waits until it serves; a cancel ends the wait
  // with "abgebrochen", a failure is a coded error.
  virtual void starten(const core::CancelEvent& abbruch) = 0;
  virtual void stoppen() noexcept = 0;
};

}  // namespace quorvel::discord_bot::laufteile
