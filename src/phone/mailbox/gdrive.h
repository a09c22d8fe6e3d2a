#pragma once

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "phone/mailbox/anbieter_oauth.h"

// The mailbox on Google Drive (REST v3, scope drive.file): the phone makes
// "Quorvel Notizen/<pc_id>/eingang"; the PC finds the folders by name,
// creates them below the root only on the way to a receipt, and remembers
// every folder id, so a routine pass is one listing request. Qt-free.
namespace quorvel::handy::briefkasten::gdrive {

inline constexpr const char* KENNUNG = "gdrive";
inline constexpr const char* WURZEL = "Quorvel Notizen";
inline constexpr const char* API = "https://www.googleapis.com/drive/v3";
inline constexpr const char* AUTH_URL = "https://accounts.google.com/o/oauth2/v2/auth";
inline constexpr const char* TOKEN_URL = "https://oauth2.googleapis.com/token";
inline constexpr const char* SCOPE = "https://www.googleapis.com/auth/drive.file";
inline constexpr int MAX_SEITEN = 100;

struct KonfigOptionen {
  std::string auth_url = AUTH_URL;
  std::string token_url = TOKEN_URL;
  int port = 0;
};
oauth::OAuthKonfig konfig(const std::string& client_id, const std::string& client_secret = {},
                          const KonfigOptionen& optionen = {});

// A text made safe inside a single-quoted literal of a Drive query.
std::string q(std::string_view text);

class GDrive final : public anbieter_oauth::OAuthBriefkasten {
 public:
  GDrive(std::shared_ptr<oauth::TokenHalter> halter, std::string pc_id, std::string api = API);

  std::string_view kennung() const override { return KENNUNG; }
  std::vector<Eintrag> liste_eingang() override;
  std::string lade(const Eintrag& eintrag, std::size_t max_bytes) override;
  void loesche(const Eintrag& eintrag) override;
  void lege_quittung(const std::string& notiz_id) override;
  bool pruefe_ordner() override;

  const std::string api;

 private:
  std::vector<nlohmann::json> liste(const std::string& abfrage, const std::string& felder = "files(id,name,size)");
  std::optional<std::string> ordner(const std::vector<std::string>& pfad, bool anlegen = false);
  std::string anlegen(const nlohmann::ordered_json& metadaten, const char* was);

  std::map<std::string, std::string> ids_;
};

}  // namespace quorvel::handy::briefkasten::gdrive
