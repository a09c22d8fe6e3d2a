#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "phone/chat/quelle.h"

// The Discord path: a bot of the user's own, paired with its owner's private
// chat or a text channel of the first server it belongs to, polled over REST
// (no gateway). Qt-free; may include core and the phone modules.
namespace quorvel::handy::chat::discord {

inline constexpr std::string_view KANAL = "quorvel-notizen";
inline constexpr int RECHTE = 68624;
inline constexpr std::string_view THEMA = "Sprachnachrichten für Quorvel";
inline constexpr std::string_view WILLKOMMEN =
    "Verbunden mit Quorvel. Schick hier Sprachnachrichten, Quorvel schreibt sie auf deinem PC ab und antwortet "
    "mit dem Text. Ist der PC aus, holt Quorvel alles nach, sobald er läuft.";
inline constexpr std::string_view WILLKOMMEN_PRIVAT =
    "Verbunden mit Quorvel. Schick mir hier Sprachnachrichten, Quorvel schreibt sie auf deinem PC ab und "
    "antwortet mit dem Text. Ist der PC aus, holt Quorvel alles nach, sobald er läuft.";
inline constexpr std::string_view INTENT_FEHLT =
    "Ich sehe deine Nachricht, aber nicht ihren Inhalt. Schalte im Discord-Entwicklerportal unter Bot den "
    "Schalter \"Message Content Intent\" ein, dann geht es von selbst weiter.";
inline constexpr std::size_t MAX_ANTWORT_BYTES = 4194304;

// Every failure of this path but a rejected key.
class DiscordFehler : public ChatFehler {
 public:
  using ChatFehler::ChatFehler;
};
// Any answer 404: the conversation (or what was asked for) is gone.
class KanalFehlt : public DiscordFehler {
 public:
  explicit KanalFehlt(int status) : DiscordFehler("Discord: " + std::to_string(status), status) {}
};

// Where the path reaches Discord: settings, so tests point it at a server of
// their own.
struct Endpunkt {
  std::string api = "https://discord.com/api/v10";
  std::string autorisierung = "https://discord.com/oauth2/authorize";
  // Attachments are fetched only from https hosts in these domains.
  std::vector<std::string> cdn = {"discord.com", "discordapp.com", "discordapp.net"};
  bool cdn_frei = false;
  std::optional<std::string> ca_datei{};
};

struct Ruf {
  std::function<bool()> abbrechen{};
  // Waits after an answer 429; a plain sleep unless given.
  std::function<void(double)> schlafe{};
  std::size_t max_bytes = MAX_ANTWORT_BYTES;
};

// "QuorvelBot (<the product's web address>, 1)".
std::string user_agent();

// One REST call, up to three attempts while Discord answers 429; the JSON
// answer, null for an empty body.
nlohmann::json ruf(const Endpunkt& e, const std::string& token, const std::string& methode, const std::string& weg,
                   const std::optional<nlohmann::json>& felder = std::nullopt, const Ruf& r = {});

// {"name": <bot's name or "Bot">, "bot_id": <id>}. SchluesselUngueltig for a
// key of the wrong form (before any request), a rejected key or one that is
// no bot's.
nlohmann::json pruefe_schluessel(const std::string& token, const Endpunkt& e = {},
                                 std::function<bool()> abbrechen = {});

std::string einladung(const std::string& bot_id, const Endpunkt& e = {});

// A Discord time stamp as milliseconds since 1970; the wall clock's now for
// one that cannot be read.
std::int64_t ms(std::string_view zeit);

class DiscordQuelle final : public ChatQuelle {
 public:
  DiscordQuelle(std::shared_ptr<ChatZugang> zugang, std::shared_ptr<ablage::Ablage> ablage, Rueckrufe r,
                Endpunkt e = {}, std::function<void(double)> schlafe = {});
  ~DiscordQuelle() override;

  const Endpunkt& endpunkt() const { return e_; }

 protected:
  bool koppeln(const std::string& token) override;
  std::vector<Nachricht> hole(const std::string& token) override;
  void gelesen(const Nachricht& n) override;
  std::string lade_ton(const std::string& token, const Nachricht& n) override;
  void antworte(const std::string& token, const nlohmann::ordered_json& an, const std::string& text) override;

 private:
  nlohmann::json r(const std::string& token, const std::string& methode, const std::string& weg,
                   const std::optional<nlohmann::json>& felder = std::nullopt);
  // `besitzer`: the application's owner, when Discord named one.
  bool privat(const std::string& token, std::string& besitzer);
  std::string kanal(const std::string& token, const std::string& gid);

  Endpunkt e_;
  std::function<void(double)> schlafe_;
};

}  // namespace quorvel::handy::chat::discord
