#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "app/fenster/bruecke_konto.h"
#include "core/http_client.h"

namespace quorvel::config {
class Config;
}

// The support mailbox as the bridge's senders use it: the mailbox's key
// from its signed notice, and one request that posts a message's sealed
// parts. Neither touches the bridge, so a worker may outlive it.
namespace quorvel::fenster::postfach {

using Json = nlohmann::ordered_json;

inline constexpr double FRIST_S = 8.0;
inline constexpr long long SCHLUESSEL_FRIST_S = 604800;
inline constexpr const char* ZWECK = "fbkey";
// The settings that remember the key, its time, its epoch and the signed
// notice it came in.
inline constexpr const char* KEY = "postfach_key";
inline constexpr const char* KEY_AT = "postfach_key_at";
inline constexpr const char* KEY_EPOCH = "postfach_key_epoch";
inline constexpr const char* KEY_AUSHANG = "postfach_aushang";

// A refused request: its status and the body the server sent.
class Abgelehnt : public http::HttpFehler {
 public:
  Abgelehnt(long status, std::string body)
      : http::HttpFehler(status, "HTTP " + std::to_string(status)), body_(std::move(body)) {}
  const std::string& body() const { return body_; }

 private:
  std::string body_;
};

// What one message's request carries besides its parts.
struct Sendung {
  std::string konto;    // the account id
  std::string meldung;  // the message id
  std::string token;    // the access token
  bruecke_konto::SupportBesitz* besitz = nullptr;
};

// One request to "/feedback": the owner gate, the POST with an 8 s limit,
// the gate again. Raises Abgelehnt for a status that is not success,
// _SupportSessionChanged from either gate, or the transfer's own error.
void _schicke(const std::vector<std::string>& teile, const Sendung& sendung);
// The field `code` of a refusal's JSON body; "" when there is none.
std::string _slug(const Abgelehnt& fehler) noexcept;

// The key of `cfg` or a fresh one from the server: 32 bytes, or empty
// bytes when nothing may be sent. Blocks for a fetch.
std::string schluessel(config::Config* cfg);
// The notice check; on success `aushang` holds the signed `pubkey` and
// `epoch`. `mit_ablauf` false leaves out the expiry, for a remembered
// notice that is checked again.
bool aushang_gueltig(Json& aushang, config::Config* cfg, bool mit_ablauf = true);

// The kind of an error for a log line: never its text.
std::string art(const std::exception_ptr& fehler);
// Standard base64 of raw bytes, and back (lenient; none when it does not
// decode).
std::string b64(const std::string& bytes);
std::optional<std::string> aus_b64(const std::string& text);
// 32 lower-case hex digits of a random version-4 UUID.
std::string neue_meldung();
// Whole seconds of Unix time now.
long long jetzt_s();

}  // namespace quorvel::fenster::postfach
