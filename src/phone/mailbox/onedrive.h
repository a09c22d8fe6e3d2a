#pragma once

#include <memory>
#include <string>
#include <vector>

#include "phone/mailbox/anbieter_oauth.h"

// The mailbox in the app folder of the user's OneDrive (Microsoft Graph,
// `approot`): "<pc_id>/eingang" and "<pc_id>/quittung/<notiz_id>", every
// item by its path. Qt-free.
namespace quorvel::handy::briefkasten::onedrive {

inline constexpr const char* KENNUNG = "onedrive";
inline constexpr const char* API = "https://graph.microsoft.com/v1.0/me/drive/special/approot";
inline constexpr const char* AUTH_URL = "https://login.microsoftonline.com/consumers/oauth2/v2.0/authorize";
inline constexpr const char* TOKEN_URL = "https://login.microsoftonline.com/consumers/oauth2/v2.0/token";
inline constexpr const char* SCOPE = "Files.ReadWrite.AppFolder offline_access";
inline constexpr int MAX_SEITEN = 100;

struct KonfigOptionen {
  std::string auth_url = AUTH_URL;
  std::string token_url = TOKEN_URL;
  std::string redirect_host = "localhost";
  int port = 0;
};
oauth::OAuthKonfig konfig(const std::string& client_id, const KonfigOptionen& optionen = {});

// The segments, each percent-encoded on its own, joined by "/".
std::string pfad(const std::vector<std::string>& teile);

class OneDrive final : public anbieter_oauth::OAuthBriefkasten {
 public:
  OneDrive(std::shared_ptr<oauth::TokenHalter> halter, std::string pc_id, std::string api = API);

  std::string_view kennung() const override { return KENNUNG; }
  std::vector<Eintrag> liste_eingang() override;
  // Graph answers a content request with a redirect to a download address:
  // that one address is fetched without the bearer token, within the cap.
  std::string lade(const Eintrag& eintrag, std::size_t max_bytes) override;
  void loesche(const Eintrag& eintrag) override;
  void lege_quittung(const std::string& notiz_id) override;
  bool pruefe_ordner() override;

  const std::string api;

 private:
  std::string adresse(const std::vector<std::string>& teile) const { return api + ":/" + pfad(teile); }
};

}  // namespace quorvel::handy::briefkasten::onedrive
