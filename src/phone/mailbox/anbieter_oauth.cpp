#include "phone/mailbox/anbieter_oauth.h"

namespace quorvel::handy::briefkasten::anbieter_oauth {

OAuthBriefkasten::OAuthBriefkasten(std::shared_ptr<oauth::TokenHalter> halter_, std::string pc_id_)
    : halter(std::move(halter_)), pc_id(std::move(pc_id_)) {}

BriefkastenFehler OAuthBriefkasten::fehler(int status, std::string_view was) {
  return BriefkastenFehler(std::string(was) + ": HTTP " + std::to_string(status));
}

netz::Antwort OAuthBriefkasten::ruf(std::string_view methode, const std::string& url,
                                    const std::map<std::string, std::string>& header, std::optional<std::string> daten,
                                    std::size_t max_bytes) const {
  for (int versuch = 0; versuch < 2; ++versuch) {
    netz::Optionen o;
    o.header = std::map<std::string, std::string>{{"Authorization", "Bearer " + halter->token(versuch == 1)}};
    for (const auto& [k, v] : header) (*o.header)[k] = v;
    o.daten = daten;
    o.max_bytes = max_bytes;
    o.abbrechen = abbrechen_;
    auto a = netz::anfrage(methode, url, o);
    if (a.status != 401) return a;
  }
  throw AnmeldungAbgelaufen("Anmeldung abgelehnt");
}

}  // namespace quorvel::handy::briefkasten::anbieter_oauth
