#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "phone/mailbox/base.h"
#include "phone/mailbox/netz.h"
#include "phone/mailbox/oauth.h"

// The base of the OAuth mailboxes: every request with the holder's access
// token as bearer, one forced renewal and one retry after a 401, and
// AnmeldungAbgelaufen when the provider refuses again. The providers judge
// every other status themselves. Qt-free.
namespace quorvel::handy::briefkasten::anbieter_oauth {

class OAuthBriefkasten : public Briefkasten {
 public:
  OAuthBriefkasten(std::shared_ptr<oauth::TokenHalter> halter, std::string pc_id);

  void setze_abbruch(std::function<bool()> abbrechen) override { abbrechen_ = std::move(abbrechen); }
  // "<was>: HTTP <status>", returned for the caller to raise.
  static BriefkastenFehler fehler(int status, std::string_view was);

  const std::shared_ptr<oauth::TokenHalter> halter;
  const std::string pc_id;

 protected:
  netz::Antwort ruf(std::string_view methode, const std::string& url,
                    const std::map<std::string, std::string>& header = {}, std::optional<std::string> daten = std::nullopt,
                    std::size_t max_bytes = netz::MAX_BYTES) const;

 private:
  std::function<bool()> abbrechen_;
};

}  // namespace quorvel::handy::briefkasten::anbieter_oauth
