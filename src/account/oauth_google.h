#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <map>
#include <string>
#include <utility>

#include "account/account.h"

namespace quorvel::platform {
class Clock;
}

// Sign-in with a Google account in the system browser, the way installed
// programs do it: Google sends the browser back to a short-lived server of
// ours on 127.0.0.1, the code is bound to this run by PKCE (S256), and the
// account server, which holds the client secret, exchanges it for our own
// session tokens. Blocks: worker threads only.
namespace quorvel::oauth_google {

using Json = nlohmann::ordered_json;

inline constexpr double RESULT_LINGER_SECONDS = 8.0;
inline constexpr double CANCEL_POLL_SECONDS = 0.25;

struct Optionen {
  // How long the browser may take to come back.
  double timeout = 180.0;
  // A signed-in device of the account the server signs out to make room.
  std::string replace;
  // Opens the address; unset: the desktop's default browser.
  std::function<void(const std::string& url)> open_browser;
  // Told the address before the browser opens it.
  std::function<void(const std::string& url)> on_url;
  // Once set, the call ends as cancelled.
  std::shared_ptr<std::atomic<bool>> cancel;
  // What the waits run on; unset: the machine's clock.
  std::shared_ptr<platform::Clock> uhr;
};

// The state to go on with: signed in (the account client stored the new
// session), or a fresh state with status "error", "need_2fa" (`message`:
// the pending token) or "device_limit" (`message`: the continuation token,
// `devices`: the account's devices). Failures of the exchange request or of
// taking the tokens over pass to the caller.
account::AccountState login_google(const Optionen& optionen);
// The same with every default (declared for the sign-in dialog in
// anmeldung.h as well).
account::AccountState login_google();

// Finishes a sign-in that stopped at the device limit, signing out the
// device `replace_sid`.
account::AccountState complete_after_replace(const std::string& continuation, const std::string& replace_sid);

// (verifier, challenge): 64 secure random bytes as unpadded URL-safe
// Base64, and the unpadded URL-safe Base64 of its SHA-256.
std::pair<std::string, std::string> _pkce();
// The catalogue's sentence for `key`, else its German fallback, else the key.
std::string _t(const std::string& key);
// The user sentence of an error answer: the account client's sentence for
// its slug, else `fallback_key`'s; the server's English text never.
std::string _server_fehler(const Json& body, const std::string& fallback_key);
// Ends at the server the session a token answer just created; failures
// are swallowed.
void _frische_sitzung_beenden(const Json& body);
// A font of the result page from assets/fonts; empty when it cannot be read.
std::string _font_data(const std::string& name);
// The result page's font paths ("/font/...") and the files they name.
const std::map<std::string, std::string>& _font_names();

// Test seam: the client id and authorization address in place of the
// build's (both empty: the build's again).
void _setze_einrichtung(std::string client_id, std::string auth_url);
// Closes every sign-in server still lingering and joins its threads, at
// quit; waits at most `grenze_s` on `uhr` (unset: the machine's clock) for
// all of them together. A server still answering a request past that is
// left to finish on its own. A sign-in still waiting for the browser ends as
// cancelled, without asking the account server.
void _beenden(double grenze_s = 2.0, const std::shared_ptr<platform::Clock>& uhr = nullptr);

}  // namespace quorvel::oauth_google
