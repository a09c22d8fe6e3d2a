#include <system_error>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "discord/bot/dienst/dienst.h"
#include "discord/bot/dienst/zustand.h"
#include "discord/bot_kern/fehler.h"

// The bot key and the bot's identity: the key goes only to the key store and
// to Discord's check; bot.json keeps the four harmless facts of the last
// successful check for the invitation.
namespace quorvel::discord_bot::dienst {

using fehler::DiscordBotFehler;
using nlohmann::ordered_json;

namespace {

// Only a cache: whatever goes wrong with it means asking Discord again.
void cache_loeschen(const std::filesystem::path& pfad) { (void)file_ops::remove(pfad); }

std::string cache_app_id(const std::filesystem::path& pfad) {
  std::string text;
  if (file_ops::read(pfad, text)) return {};
  const ordered_json daten = json_text::parse_or_discarded(text);
  if (!daten.is_object()) return {};
  const auto it = daten.find("app_id");
  if (it == daten.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer() || it->is_number_unsigned()) return *it == 0 ? std::string() : it->dump();
  return {};
}

}  // namespace

std::filesystem::path DiscordBotDienst::bot_cache_pfad() const { return z_->pfade.basis() / "bot.json"; }

discord_rest::Pruefung DiscordBotDienst::token_pruefen(const std::optional<std::string_view>& token) const {
  return z_->rest.pruefen(token);
}

void DiscordBotDienst::token_speichern(std::string_view token) const {
  z_->speicher.speichern(token);
  cache_loeschen(bot_cache_pfad());
}

bool DiscordBotDienst::token_vorhanden() const { return z_->speicher.vorhanden(); }

void DiscordBotDienst::token_loeschen() const {
  z_->speicher.loeschen();
  cache_loeschen(bot_cache_pfad());
}

std::string DiscordBotDienst::token() const {
  auto token = z_->speicher.lesen();
  if (!token) throw DiscordBotFehler("token_fehlt", KEIN_SCHLUESSEL);
  return std::move(*token);
}

discord_rest::Pruefung DiscordBotDienst::bot_info() const {
  const auto token = z_->speicher.lesen();
  if (!token) {
    discord_rest::Pruefung p = discord_rest::antwort(false, "leer");
    p.text = std::string(KEIN_SCHLUESSEL);
    return p;
  }
  discord_rest::Pruefung p = z_->rest.pruefen(*token);
  if (p.ok) {
    ordered_json cache;
    cache["bot_name"] = p.bot_name;
    cache["bot_id"] = p.bot_id;
    cache["app_id"] = p.app_id;
    cache["avatar_url"] = p.avatar_url;
    json_text::DumpOptions form;
    form.ensure_ascii = false;
    if (!file_ops::create_directories(z_->pfade.basis())) {
      (void)atomic_file::replace(bot_cache_pfad(), json_text::dump(cache, form));
    }
  }
  return p;
}

std::string DiscordBotDienst::einladungslink() const {
  std::string app_id = cache_app_id(bot_cache_pfad());
  if (app_id.empty()) {
    (void)token();
    const discord_rest::Pruefung p = bot_info();
    if (!p.ok) throw DiscordBotFehler(p.code == "ok" ? "netz" : p.code, p.text);
    app_id = p.app_id;
  }
  return z_->rest.einladungslink(app_id);
}

std::vector<discord_rest::ServerEintrag> DiscordBotDienst::server() const { return z_->rest.server(token()); }

}  // namespace quorvel::discord_bot::dienst
