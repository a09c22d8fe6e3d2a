#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "phone/chat/quelle.h"

// The Telegram path: a bot of the user's own, paired through a start link
// with a one-time code, read with long polling of the Bot API. The bot key
// is part of every request address, so no address ever reaches a log line or
// an error text. Qt-free; may include core and the phone modules.
namespace quorvel::handy::chat::telegram {

inline constexpr int WARTEN_SEKUNDEN = 25;
inline constexpr std::string_view WILLKOMMEN =
    "Verbunden mit Quorvel. Schick mir Sprachnachrichten, ich schreibe sie auf deinem PC ab und antworte mit dem "
    "Text. Läuft der PC nicht, warte ich bis zu 24 Stunden.";

// Every failed call or download that is not a key problem.
class TelegramFehler : public ChatFehler {
 public:
  using ChatFehler::ChatFehler;
};

// Where the path reaches Telegram: settings, so tests point it at a server of
// their own.
struct Endpunkt {
  std::string api = "https://api.telegram.org";
  // Base of the public bot links ("<link>/<bot>?start=<code>").
  std::string link = "https://t.me";
  int warten = WARTEN_SEKUNDEN;
  std::optional<std::string> ca_datei{};
};

struct Ruf {
  double timeout = 30.0;
  std::function<bool()> abbrechen{};
};

// One Bot API call; its `result` (null when there is none).
nlohmann::json ruf(const Endpunkt& e, const std::string& token, const std::string& methode,
                   const nlohmann::json& felder = nlohmann::json::object(), const Ruf& r = {});

// {"name": "@<bot>", "benutzer": "<bot>"}. SchluesselUngueltig for a key of
// the wrong form (before any request) or one Telegram refuses.
nlohmann::json pruefe_schluessel(const std::string& token, const Endpunkt& e = {},
                                 std::function<bool()> abbrechen = {});

// 12 characters of A-Z, a-z, 0-9 from a secure random source.
std::string neuer_code();

std::string link(const std::string& benutzer, const std::string& code, const Endpunkt& e = {});

class TelegramQuelle final : public ChatQuelle {
 public:
  TelegramQuelle(std::shared_ptr<ChatZugang> zugang, std::shared_ptr<ablage::Ablage> ablage, Rueckrufe r,
                 Endpunkt e = {});
  ~TelegramQuelle() override;

  const Endpunkt& endpunkt() const { return e_; }

 protected:
  bool koppeln(const std::string& token) override;
  std::vector<Nachricht> hole(const std::string& token) override;
  void gelesen(const Nachricht& n) override;
  std::string lade_ton(const std::string& token, const Nachricht& n) override;
  void antworte(const std::string& token, const nlohmann::ordered_json& an, const std::string& text) override;

 private:
  nlohmann::json updates(const std::string& token, int warten);
  std::optional<Nachricht> nachricht(const nlohmann::json& m, std::int64_t chat_id) const;

  Endpunkt e_;
};

}  // namespace quorvel::handy::chat::telegram
