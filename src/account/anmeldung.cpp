#include "account/anmeldung.h"

#include <optional>

#include "account/anfragen.h"
#include "account/anmeldung_intern.h"
#include "account/fassung.h"
#include "account/geraete_fingerabdruck.h"
#include "account/geraete_name.h"
#include "account/meldungen.h"
#include "account/sitzung.h"
#include "core/json_wert.h"
#include "core/kanal_geraet.h"
#include "core/text/utf8_text.h"

namespace quorvel::account {

namespace {

constexpr const char* OFFLINE = "konto.err.offline";

// The body of either sign-in step after its own keys: the device, the
// channel when one is known (absent, never empty, otherwise), and the
// session to replace only when one is named.
Json mit_geraet(Json body, const std::string& replace) {
  intern::geraete_angaben(body);
  for (const auto& [schluessel, wert] : kanal_geraet::kanal_zusatz()) body[schluessel] = wert;
  if (!replace.empty()) body["replace"] = replace;
  return body;
}

}  // namespace

namespace intern {

std::optional<ResultPair> senden(std::string_view pfad, const Json& body, double timeout) {
  try {
    return _req("POST", pfad, body, {}, timeout);
  } catch (...) {
    return std::nullopt;
  }
}

std::string getrimmt(const std::string& text) { return std::string(text::strip_utf8(text)); }

void geraete_angaben(Json& body) {
  body["fingerprint"] = geraete_schutz::machine_fingerprint();
  body["device_name"] = geraete_schutz::geraete_anzeigename();
  body["app_version"] = _app_version();
}

AccountState token_antwort(const ResultPair& antwort, std::string_view fallback_key) {
  const Json& body = antwort.body;
  if (antwort.status == 409 && body.value("error", Json()) == "device_limit") {
    AccountState st = ergebnis_zustand("device_limit", _t("konto.err.device_limit"));
    const Json devices = body.value("devices", Json());
    if (devices.is_array()) st.devices = devices;
    return st;
  }
  if (antwort.status != 200 || !body.contains("access")) return ergebnis_zustand("error", _err(body, fallback_key));
  return _from_tokens(body);
}

}  // namespace intern

AccountState ergebnis_zustand(const std::string& status, const std::string& message) {
  AccountState st;
  st.status = status;
  st.message = message;
  return st;
}

AccountState login(const std::string& email, const std::string& password, const std::string& replace) {
  const auto antwort =
      intern::senden("/login", mit_geraet(Json{{"email", intern::getrimmt(email)}, {"password", password}}, replace));
  if (!antwort) return ergebnis_zustand("error", _t(OFFLINE));
  if (antwort->status == 200 && json_wert::wahr(antwort->body.value("needs_2fa", Json()))) {
    return ergebnis_zustand("need_2fa", json_wert::text_oder_leer(antwort->body.value("pending", Json())));
  }
  return intern::token_antwort(*antwort, "konto.err.login_failed");
}

AccountState login_2fa(const std::string&, const std::string& pending, const std::string& code,
                       const std::string& replace) {
  const auto antwort =
      intern::senden("/login/2fa", mit_geraet(Json{{"pending", pending}, {"code", intern::getrimmt(code)}}, replace));
  if (!antwort) return ergebnis_zustand("error", _t(OFFLINE));
  return intern::token_antwort(*antwort, "konto.err.code_invalid");
}

SignupAntwort signup(const std::string& email, const std::string& password) {
  const auto antwort = intern::senden("/signup", Json{{"email", intern::getrimmt(email)}, {"password", password}});
  if (!antwort) return SignupAntwort{false, _t(OFFLINE), false};
  const Json& body = antwort->body;
  if (antwort->status != 200) return SignupAntwort{false, _err(body, "konto.err.signup_failed"), false};
  const auto gesendet = body.find("email_sent");
  return SignupAntwort{true, _servertext(body, "konto.ok.signup"),
                       gesendet == body.end() || json_wert::wahr(*gesendet)};
}

}  // namespace quorvel::account
