#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The Discord REST calls that need no bot process: the key check with the
// bot's name, ids and avatar, the bot's servers, and the invitation link.
// Plain HTTPS GETs with a time limit; the key travels only in the
// Authorization header, never in a result, an error or a log line.
// Stateless, so the calls may run on several workers at once. Includes only
// the standard library.
namespace quorvel::discord_bot::discord_rest {

inline constexpr double ZEIT = 10.0;
// View channel, connect, speak and use voice activity (bits 10, 20, 21, 25).
inline constexpr long long BERECHTIGUNGEN = 36701184;
inline constexpr std::size_t HOECHSTENS_ERFOLG = 1'000'000;
inline constexpr std::size_t HOECHSTENS_FEHLER = 100'000;

// Where Discord lives; a test points all three at its own host.
struct Adressen {
  // The REST interface, version 10. Only https is ever asked: the key must
  // not cross the network in clear.
  std::string api = "https://discord.com/api/v10";
  std::string cdn = "https://cdn.discordapp.com";
  // The web site with the OAuth2 authorisation page.
  std::string web = "https://discord.com";
  // Roots the REST host's certificate is checked against instead of the
  // system's (a test's own authority).
  std::optional<std::string> ca_datei;
  double zeit_s = ZEIT;
};

// The key check's record; the bot fields are empty unless `ok`.
struct Pruefung {
  bool ok = false;
  std::string code;
  std::string text;
  std::string bot_name;
  std::string bot_id;
  std::string app_id;
  std::string avatar_url;
};

struct ServerEintrag {
  std::string id;
  std::string name;
  std::string icon_url;
};

// No usable exchange with Discord. The message is only the kind of
// transport failure: never an address, a header or the key.
class NetzFehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "DiscordBot (<product site>, 1)".
std::string user_agent();

// A record with `ok` and `code` and the code's sentence, the bot fields empty.
Pruefung antwort(bool ok, std::string_view code);

class DiscordRest {
 public:
  explicit DiscordRest(Adressen adressen = {});

  // Never raises for network or HTTP trouble: it comes back as a code.
  Pruefung pruefen(const std::optional<std::string_view>& token) const;
  // In the order of Discord's answer, at most the 200 of one page. Raises
  // fehler::DiscordBotFehler "netz" or "ungueltig".
  std::vector<ServerEintrag> server(std::string_view token) const;
  std::string einladungslink(std::string_view app_id) const;
  std::string avatar_url(std::string_view user_id, const std::optional<std::string>& avatar) const;

  const Adressen& adressen() const { return adressen_; }

 private:
  Adressen adressen_;
};

}  // namespace quorvel::discord_bot::discord_rest
