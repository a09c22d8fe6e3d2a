#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/cancel_event.h"
#include "phone/mailbox/base.h"
#include "phone/mailbox/oauth.h"

// The one entry to the cloud mailboxes: the providers in their order with
// their names, which of them this build offers, the sign-in of one, and
// its mailbox built from the stored record. Keeps no state. Qt-free.
namespace quorvel::handy::briefkasten::anbieter {

inline constexpr std::array<const char*, 4> ANBIETER = {"gdrive", "onedrive", "dropbox", "nextcloud"};
const std::map<std::string, std::string>& namen();

std::vector<std::string> verfuegbare();

// Addresses of a test server in place of a provider's: "api", "content",
// "auth_url", "token_url", "redirect_host", "port". Any other key, or one
// the provider does not take, is std::invalid_argument.
using Endpunkte = std::map<std::string, std::string>;

// std::invalid_argument with the key for one that is no OAuth provider.
oauth::OAuthKonfig oauth_konfig(const std::string& kennung, const Endpunkte& endpunkte = {});

// Sends nothing. std::invalid_argument for an unknown key or a record
// without an entry its provider needs.
std::unique_ptr<Briefkasten> baue(const std::string& kennung, const nlohmann::ordered_json& geheim,
                                  const std::string& pc_id,
                                  std::function<void(const std::string&)> bei_neuem_refresh = {},
                                  const Endpunkte& endpunkte = {});

struct AnmeldeOptionen {
  std::string server{};
  std::function<void(const std::string&)> open_browser{};
  double timeout = 120.0;
  Endpunkte endpunkte{};
  const core::CancelEvent* abbruch = nullptr;
};

// The new record to store: {"server", "nutzer", "app_passwort"} for
// Nextcloud, {"refresh_token"} for the others. "Anbieter nicht
// eingerichtet" before anything starts for a provider this build lacks.
nlohmann::ordered_json anmelden(const std::string& kennung, const AnmeldeOptionen& optionen = {});

}  // namespace quorvel::handy::briefkasten::anbieter
