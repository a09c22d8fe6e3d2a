#pragma once

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>

#include "phone/mailbox/anbieter_oauth.h"

// The mailbox in the app's own Dropbox folder (Dropbox API v2): the PC's
// folder "/<pc_id>" with "eingang" and "quittung/<notiz_id>". Files go by
// path, so nothing is searched and no folder id is kept. Qt-free.
namespace quorvel::handy::briefkasten::dropbox {

inline constexpr const char* KENNUNG = "dropbox";
inline constexpr const char* API = "https://api.dropboxapi.com/2";
inline constexpr const char* CONTENT = "https://content.dropboxapi.com/2";
inline constexpr const char* AUTH_URL = "https://www.dropbox.com/oauth2/authorize";
inline constexpr const char* TOKEN_URL = "https://api.dropboxapi.com/oauth2/token";
// Dropbox takes only the redirect registered exactly.
inline constexpr int PORT = 53682;
inline constexpr int MAX_SEITEN = 100;

struct KonfigOptionen {
  std::string auth_url = AUTH_URL;
  std::string token_url = TOKEN_URL;
  int port = PORT;
};
oauth::OAuthKonfig konfig(const std::string& client_id, const KonfigOptionen& optionen = {});

// The "Dropbox-API-Arg" header: compact JSON in printable ASCII.
std::string api_arg(const nlohmann::ordered_json& obj);

class Dropbox final : public anbieter_oauth::OAuthBriefkasten {
 public:
  Dropbox(std::shared_ptr<oauth::TokenHalter> halter, std::string pc_id, std::string api = API,
          std::string content = CONTENT);

  std::string_view kennung() const override { return KENNUNG; }
  std::vector<Eintrag> liste_eingang() override;
  std::string lade(const Eintrag& eintrag, std::size_t max_bytes) override;
  void loesche(const Eintrag& eintrag) override;
  void lege_quittung(const std::string& notiz_id) override;
  bool pruefe_ordner() override;

  const std::string api;
  const std::string content;

 private:
  netz::Antwort json_ruf(const std::string& weg, const nlohmann::ordered_json& obj) const;
};

}  // namespace quorvel::handy::briefkasten::dropbox
