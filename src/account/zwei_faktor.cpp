#include "account/zwei_faktor.h"

#include <mutex>
#include <optional>
#include <string_view>

#include "account/anfragen.h"
#include "account/auth_anfrage.h"
#include "account/gast_aufbewahrung.h"
#include "account/konstanten.h"
#include "account/meldungen.h"
#include "account/zustand_intern.h"
#include "core/json_wert.h"
#include "core/text/utf8_text.h"

namespace quorvel::account {

namespace {

constexpr const char* OFFLINE = "konto.err.offline";

// The code step of switching on or off: success only with the answer's
// `flag` truthy.
TwofaVerify code_senden(std::string_view pfad, const std::string& code, const char* flag,
                        std::string_view fallback_key) {
  ResultPair antwort;
  try {
    antwort = _auth_req("POST", pfad, Json{{"code", std::string(text::strip_utf8(code))}});
  } catch (...) {
    return TwofaVerify{false, Json::array(), _t(OFFLINE)};
  }
  const Json& body = antwort.body;
  if (antwort.status != 200 || !json_wert::wahr(body.value(flag, Json()))) {
    return TwofaVerify{false, Json::array(), _err(body, fallback_key)};
  }
  const Json codes = body.value("backup_codes", Json());
  return TwofaVerify{true, json_wert::wahr(codes) && codes.is_array() ? codes : Json::array(), ""};
}

std::string text_von(const Json& body, const char* key) {
  const auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

TwofaEnroll twofa_enroll() {
  ResultPair antwort;
  try {
    antwort = _auth_req("POST", "/2fa/enroll", Json::object());
  } catch (...) {
    return TwofaEnroll{false, "", "", _t(OFFLINE)};
  }
  if (antwort.status != 200) return TwofaEnroll{false, "", "", _err(antwort.body, "konto.err.twofa_start_failed")};
  return TwofaEnroll{true, text_von(antwort.body, "secret"), text_von(antwort.body, "otpauth_url"), ""};
}

TwofaVerify twofa_verify(const std::string& code) {
  return code_senden("/2fa/verify", code, "enabled", "konto.err.code_invalid");
}

TwofaDisable twofa_disable(const std::string& code) {
  const TwofaVerify v = code_senden("/2fa/disable", code, "disabled", "konto.err.twofa_disable_failed");
  return TwofaDisable{v.ok, v.fehler};
}

bool twofa_enabled() {
  try {
    std::pair<std::string, std::string> identitaet;
    std::uint64_t generation = 0;
    {
      const std::lock_guard lock(intern::state_lock());
      identitaet = session_identity(load_state());
      generation = _state_generation.load();
    }
    const ResultPair antwort = _auth_req_for("GET", "/me", {}, identitaet, generation);
    if (antwort.status != 200) return false;
    // Every answer of /me carries the guest's retention rule, whoever asked.
    bool dieselbe = false;
    {
      const std::lock_guard lock(intern::state_lock());
      dieselbe = _same_request(load_state(), identitaet, generation);
    }
    if (dieselbe) gast_aufbewahrung::uebernehmen(antwort.body);
    return json_wert::wahr(antwort.body.value("totp_enabled", Json())) ||
           json_wert::wahr(antwort.body.value("twofa_enabled", Json()));
  } catch (...) {
    return false;
  }
}

}  // namespace quorvel::account
