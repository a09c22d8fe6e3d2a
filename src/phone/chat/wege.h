#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "phone/chat/discord.h"
#include "phone/chat/telegram.h"

// The two chat paths held together for the phone notes service: one path
// state and one path object per name, and the few operations the interface
// needs. No thread and no lock of its own. Qt-free; may include core and the
// phone modules.
namespace quorvel::handy::chat {

inline constexpr const char* WEGE[] = {"telegram", "discord"};

struct Endpunkte {
  telegram::Endpunkt telegram{};
  discord::Endpunkt discord{};
  // Test seam: Discord's rate-limit waits.
  std::function<void(double)> discord_schlafe{};
};

class ChatWege {
 public:
  // `uhr`: seconds since 1970, the wall clock unless given; the paths and
  // the state view read the same one.
  ChatWege(const std::filesystem::path& basis, std::shared_ptr<ablage::Ablage> ablage,
           std::function<void(const nlohmann::ordered_json&)> bei_neu, std::function<void()> bei_aenderung = {},
           Endpunkte endpunkte = {}, std::function<double()> uhr = {});
  ~ChatWege();

  // std::out_of_range for a name that is no path.
  ChatQuelle& quelle(const std::string& weg);
  bool irgendeiner() const;
  void starten();
  void stop();
  // {"ok": true} or {"fehler": key}. Blocks on the network; `abbruch`, when
  // set, also ends the running check early.
  nlohmann::ordered_json einrichten(const std::string& weg, const std::optional<std::string>& token,
                                    std::shared_ptr<std::atomic<bool>> abbruch = nullptr);
  void nochmal(const std::string& weg);
  void trennen(const std::string& weg);
  // Nothing in it is a secret. std::out_of_range for a name that is no path.
  nlohmann::ordered_json zustand(const std::string& weg) const;

 private:
  ChatZugang& zugang(const std::string& weg) const;

  std::shared_ptr<ChatZugang> telegram_zugang_;
  std::shared_ptr<ChatZugang> discord_zugang_;
  Endpunkte e_;
  std::function<double()> uhr_;
  std::unique_ptr<telegram::TelegramQuelle> telegram_;
  std::unique_ptr<discord::DiscordQuelle> discord_;
};

}  // namespace quorvel::handy::chat
