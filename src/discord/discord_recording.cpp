#include "discord/discord_recording.h"

#include <map>

#include "core/text/utf8_text.h"
#include "discord/push_mute.h"

namespace quorvel::discord_recording {
namespace {

// A shortcut that holds F24 would be Discord's mute key itself.
bool nutzt_f24(const std::string& kuerzel) {
  std::string rest = text::lower_utf8(kuerzel);
  std::size_t start = 0;
  while (start <= rest.size()) {
    const std::size_t ende = rest.find('+', start);
    const std::string teil(text::strip_utf8(rest.substr(start, ende == std::string::npos ? std::string::npos : ende - start)));
    if (teil == "f24") return true;
    if (ende == std::string::npos) break;
    start = ende + 1;
  }
  return false;
}

}  // namespace

void before_input(const Eingabelage& lage) {
  if (lage.cancelled || lage.shutdown || !lage.automute) {
    throw discord_pushmute::PushMuteError("discord.setup.error.cancelled");
  }
  if (nutzt_f24(lage.ptt_key) || nutzt_f24(lage.toggle_key)) {
    throw discord_pushmute::PushMuteError("discord.setup.error.conflict");
  }
}

std::string hint_key(const std::string& grund) {
  static const std::map<std::string, std::string> eigene{
      {"discord.setup.error.unverified", "discord.hinweis.einrichten"},
      {"discord.setup.error.permissions", "discord.hinweis.rechte"},
      {"discord.setup.error.conflict", "discord.hinweis.f24"},
      {"unterbrochen", "discord.hinweis.unterbrochen"},
      {"noch_stumm", "discord.hinweis.noch_stumm"},
      {"bleibt_stumm", "discord.hinweis.bleibt_stumm"},
  };
  if (grund.empty() || grund == "discord.setup.error.cancelled") return {};
  auto it = eigene.find(grund);
  return it != eigene.end() ? it->second : "discord.hinweis.nicht_stumm";
}

}  // namespace quorvel::discord_recording
