#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/cancel_event.h"
#include "phone/mailbox/base.h"

// The OAuth 2.0 sign-in the cloud mailboxes share (authorization code with
// PKCE, the redirect on a loopback server of our own, the code exchanged
// straight at the provider: no server of ours sees a token), and the holder
// that keeps an access token fresh and passes on a replaced refresh token.
// Nothing here logs a code, token, state or address. Qt-free.
namespace quorvel::handy::briefkasten::oauth {

struct OAuthKonfig {
  std::string kennung;
  std::string auth_url;
  std::string token_url;
  std::string scope;
  std::string client_id;
  // Sent only to the token endpoint, and only when not empty.
  std::string client_secret{};
  std::vector<std::pair<std::string, std::string>> zusatz_auth{};
  std::string redirect_host = "127.0.0.1";
  // 0: any free port.
  int port = 0;
};

struct TokenSatz {
  std::string access_token;
  // Wall-clock Unix seconds from which the access token counts as expired.
  double ablauf = 0;
  std::string refresh_token;
};

// (verifier, challenge): 64 random bytes as unpadded Base64url, and the
// unpadded Base64url of its SHA-256.
std::pair<std::string, std::string> pkce();

// A fresh access token. AnmeldungAbgelaufen "Refresh-Token abgelehnt" when
// the provider refuses the refresh token; BriefkastenFehler "Token-Tausch
// fehlgeschlagen (<status> <error>)" for any other refusal. `uhr`: wall
// seconds; the machine's unless given.
TokenSatz aktualisiere(const OAuthKonfig& konf, const std::string& refresh_token,
                       const std::function<double()>& uhr = {});

struct AnmeldeOptionen {
  double timeout = 120.0;
  // Shows the authorization page; the default browser unless given.
  std::function<void(const std::string& url)> open_browser{};
  std::function<void(const std::string& url)> on_url{};
  const core::CancelEvent* abbruch = nullptr;
};

// Blocks until the sign-in ended: a token record with a refresh token.
// "Anmelde-Port belegt" before the browser opens when the loopback port
// cannot be bound. The loopback server goes on answering the result page
// for a few seconds after the outcome, then closes by itself.
TokenSatz anmelden(const OAuthKonfig& konf, const AnmeldeOptionen& optionen = {});

// Closes every loopback server that still answers a result page and joins
// its threads: at quit, and for tests.
void alle_schliessen();

class TokenHalter {
 public:
  TokenHalter(OAuthKonfig konf, std::string refresh_token,
              std::function<void(const std::string&)> bei_neuem_refresh = {}, std::function<double()> uhr = {});
  // The access token, renewed first when it is missing, expired or
  // `erzwingen`. Callers at once renew once and share the result; the
  // callback runs under the holder's lock and must not call back.
  std::string token(bool erzwingen = false);
  std::string refresh_token() const;
  const OAuthKonfig konf;

 private:
  mutable std::mutex lock_;
  std::string refresh_;
  std::function<void(const std::string&)> bei_neu_;
  std::function<double()> uhr_;
  std::string access_;
  double ablauf_ = 0;
};

}  // namespace quorvel::handy::briefkasten::oauth
