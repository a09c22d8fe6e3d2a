#include "discord/bot/steuerung_http.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>

#include "core/http_client.h"
#include "discord/bot/ereignis_leser.h"
#include "discord/bot_kern/fehler.h"
#include "platform/tcp.h"

namespace quorvel::discord_bot::steuerung_http {
namespace {

using nlohmann::ordered_json;

constexpr std::string_view KEINE_ANTWORT = "Der Bot antwortet nicht.";

// The bot's own sentence from an error answer, else `sonst`; it passes the
// key scrubbing of DiscordBotFehler like every text.
std::string satz_von(const std::string& body, const std::string& sonst) {
  const auto wert = ordered_json::parse(body, nullptr, false);
  if (wert.is_object() && wert.contains("error") && wert["error"].is_string() && !wert["error"].get_ref<const std::string&>().empty()) {
    return wert["error"].get<std::string>();
  }
  return sonst;
}

class HttpSteuerung final : public laufteile::Steuerung, public std::enable_shared_from_this<HttpSteuerung> {
 public:
  HttpSteuerung(int port, std::string token, std::optional<int> pid)
      : port_(port), token_(std::move(token)), pid_(pid) {}

  void config_setzen(const ordered_json& teil) override {
    const auto a = senden("PUT", "/config", teil.dump(), ZEIT_S);
    if (a.status != 200) throw fehler::DiscordBotFehler("steuerung", satz_von(a.body, "Der Bot hat die Einstellung abgelehnt."));
  }
  ordered_json status() override {
    const auto a = senden("GET", "/status", std::nullopt, ZEIT_S);
    auto wert = ordered_json::parse(a.body, nullptr, false);
    if (a.status != 200 || !wert.is_object()) throw fehler::DiscordBotFehler("steuerung", KEINE_ANTWORT);
    return wert;
  }
  ordered_json kanaele() override {
    const auto a = senden("GET", "/channels", std::nullopt, ZEIT_S);
    if (a.status != 200) throw fehler::DiscordBotFehler("steuerung", KEINE_ANTWORT);
    auto wert = ordered_json::parse(a.body, nullptr, false);
    return wert.is_array() ? wert : ordered_json::array();
  }
  void beitreten(const std::string& guild_id, const std::string& channel_id) override {
    const ordered_json body = {{"guildId", guild_id}, {"channelId", channel_id}};
    const auto a = senden("POST", "/join", body.dump(), BEITRETEN_S);
    if (a.status != 200) throw fehler::DiscordBotFehler("steuerung", satz_von(a.body, "Der Bot konnte dem Kanal nicht beitreten."));
  }
  void verlassen() override {
    const auto a = senden("POST", "/leave", std::string("{}"), ZEIT_S);
    if (a.status != 200) throw fehler::DiscordBotFehler("steuerung", satz_von(a.body, std::string(KEINE_ANTWORT)));
  }
  std::shared_ptr<laufteile::EreignisLeser> leser(laufteile::Ereignisruf ruf) override {
    // The reader's thread may outlive a stop by a moment; it keeps the
    // client it asks alive.
    return ereignis_leser::neu(port_, token_, std::move(ruf), [selbst = shared_from_this()] { return selbst->unser_port(); });
  }
  void beenden() noexcept override {
    try {
      senden("POST", "/shutdown", std::string(), BEENDEN_S);
    } catch (...) {
      // The clean-up ends the process anyway.
    }
  }

 private:
  bool unser_port() {
    if (geprueft_.load()) return true;
    if (!pid_) return false;
    const auto tabelle = platform::tcp_table();
    if (!tabelle.ok()) return false;
    const bool ja = std::any_of(tabelle.value.begin(), tabelle.value.end(), [&](const platform::TcpEntry& e) {
      return e.listening && e.local_port == port_ && e.pid == pid_;
    });
    // The bot holds its listener for its whole life: once is enough.
    if (ja) geprueft_.store(true);
    return ja;
  }

  http::Antwort senden(const std::string& methode, const std::string& pfad, std::optional<std::string> body,
                       double zeit) {
    if (port_ < 1 || port_ > 65535 || !unser_port()) throw fehler::DiscordBotFehler("steuerung", KEINE_ANTWORT);
    http::Anfrage a;
    a.methode = methode;
    a.url = "http://127.0.0.1:" + std::to_string(port_) + pfad;
    a.kopf = {{"Authorization", "Bearer " + token_}};
    if (body) a.kopf.emplace_back("Content-Type", "application/json");
    a.body = std::move(body);
    a.frist_s = zeit;
    a.gesamt_s = zeit;
    a.hoechstens_bytes = 1'000'000;
    try {
      return http::senden(a);
    } catch (const std::exception&) {
      throw fehler::DiscordBotFehler("steuerung", KEINE_ANTWORT);
    }
  }

  int port_;
  std::string token_;
  std::optional<int> pid_;
  std::atomic<bool> geprueft_{false};
};

}  // namespace

std::shared_ptr<laufteile::Steuerung> neu(int port, std::string token, std::optional<int> pid) {
  return std::make_shared<HttpSteuerung>(port, std::move(token), pid);
}

}  // namespace quorvel::discord_bot::steuerung_http
