#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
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

// An oversized body up to this size is read and dropped so the answer
// reaches the peer; a larger one is not read at all.
inline constexpr std::size_t ABLASS_GRENZE = 8388608;

enum class Laenge { fehlt, ungueltig, gut };
// The Content-Length as a run of decimal digits (a value past every limit
// reads as ABLASS_GRENZE + 1).
Laenge laenge(const platform::net::Anfrage& anfrage, std::size_t& wert);
// Drops `n` body bytes (when n is at most ABLASS_GRENZE) in 64 KiB blocks,
// stopping early when the peer sends nothing more.
void ablassen(platform::net::Verbindung& v, std::size_t n);

}  // namespace quorvel::discord_bot::http_wache
