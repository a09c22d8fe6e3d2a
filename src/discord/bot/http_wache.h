#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "platform/net/http_server.h"

// What the voice bot's two loopback interfaces, the engine facade and the AI
// switch, share: the Host, Origin and token guard, the answer with its fixed
// header order, and the error form {"error": text}.
namespace quorvel::discord_bot::http_wache {

// Host "127.0.0.1:<port>" or "localhost:<port>" (any letter case).
bool host_erlaubt(const platform::net::Anfrage& anfrage, int port);
// "Bearer " (any case) and the token, compared in constant time.
bool token_passt(const platform::net::Anfrage& anfrage, std::string_view token);
// Content-Type up to ";", trimmed, lower case; empty when missing.
std::string typ(const platform::net::Anfrage& anfrage);

// Server, Date, Content-Type, Content-Length, Cache-Control: no-store,
// X-Content-Type-Options: nosniff; "Connection: close" last when the
// connection closes after it.
void senden(platform::net::Verbindung& v, const platform::net::Anfrage& anfrage, int status, std::string_view koerper,
            std::string_view typ = "application/json; charset=utf-8", bool schliesst = false);
void json(platform::net::Verbindung& v, const platform::net::Anfrage& anfrage, int status,
          const nlohmann::ordered_json& daten, bool schliesst = false);
void fehler(platform::net::Verbindung& v, const platform::net::Anfrage& anfrage, int status, std::string_view text,
            bool schliesst = false);

inline constexpr std::string_view SERVER_NAME = "QuorvelBot";

}  // namespace quorvel::discord_bot::http_wache
