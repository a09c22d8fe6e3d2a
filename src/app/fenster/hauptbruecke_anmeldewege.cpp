// The main bridge's other ways into an account: a guest start, a device
// replacement at the device limit, the password reset, Google in the
// browser, and the sign-in view opened for sign-up.
#include <atomic>
#include <stop_token>

#include "account/abmeldung.h"
#include "account/anmeldung.h"
#include "account/gast.h"
#include "account/oauth_google.h"
#include "app/fenster/anmeldung_regeln.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/t_oder.h"
#include "core/text/utf8_text.h"
#include "ui/widgets/i18n.h"

namespace quorvel::fenster {

using Json = nlohmann::ordered_json;

namespace {

std::string t(const std::string& key) { return t_oder_schluessel(key); }

Json bescheid(const account::Bescheid& b) {
  return Json{{"statusText", b.second.empty() ? t("login.err.generic") : b.second},
              {"statusKind", b.first ? "success" : "error"}};
}

}  // namespace

QString Hauptbruecke::_get_login_start_mode() const { return QString::fromStdString(anmelden_.start_mode); }

void Hauptbruecke::openSignup() {
  anmelden_.start_mode = "signup";
  openLogin();
}

void Hauptbruecke::startGuest() {
  begin_account_transition();
  _anmelde_geheimnisse_vergessen();
  anmelden_.gast_vor_login.reset();
  anmelden_.google_continuation.clear();
  anmelden_.gast_start = true;
  _set_login_state(t("login.busy.login"), "busy");
  auto starten = anmelden_.gast ? anmelden_.gast : GastFn(&account::gast_start);
  if (!_anmeldung_starten([starten] {
        std::optional<account::AccountState> st;
        try {
          st = starten("");
        } catch (...) {
        }
        Json ergebnis = _login_payload(st ? &*st : nullptr);
        if (!st) ergebnis["statusText"] = t("konto.err.gast_offline");
        return ergebnis;
      })) {
    _apply_login_result(_login_payload(nullptr));
  }
}

void Hauptbruecke::loginReplaceDevice(const QString& session_id) {
  const std::string id(text::strip_utf8(session_id.toStdString()));
  if (id.empty()) return;
  begin_account_transition();
  const std::string fortsetzung = anmelden_.google_continuation;
  const std::string email = anmelden_.email;
  std::string pw = anmelden_.pw;
  const std::string pending = anmelden_.twofa_pending;
  const std::string code = anmelden_.twofa_code;
  _set_login_state(t("login.busy.revoke"), "busy");
  const bool gast = anmelden_.gast_start;
  auto starten = anmelden_.gast ? anmelden_.gast : GastFn(&account::gast_start);
  auto anmelden = anmelden_.login ? anmelden_.login : LoginFn(&account::login);
  auto zweiter = anmelden_.login_2fa ? anmelden_.login_2fa : Login2faFn(&account::login_2fa);
  const bool gestartet = _anmeldung_starten([=]() mutable {
    std::optional<account::AccountState> st;
    try {
      if (gast) {
        st = starten(id);
      } else if (!fortsetzung.empty()) {
        st = oauth_google::complete_after_replace(fortsetzung, id);
      } else if (!pending.empty() && !code.empty()) {
        st = zweiter(email, pending, code, id);
      } else {
        st = anmelden(email, pw, id);
      }
    } catch (...) {
      st.reset();
    }
    anmeldung::vergessen(pw);
    return _login_payload(st ? &*st : nullptr);
  });
  anmeldung::vergessen(pw);
  if (!gestartet) _apply_login_result(_login_payload(nullptr));
}

void Hauptbruecke::resetStart(const QString& email_in) {
  const std::string email(text::strip_utf8(email_in.toStdString()));
  if (email.empty()) return _set_login_state(t("login.err.missing"), "error");
  _set_login_state(t("login.busy.reset"), "busy");
  if (!_anmeldung_starten([email] {
        try {
          return bescheid(account::reset_start(email));
        } catch (...) {
          return bescheid({false, ""});
        }
      })) {
    _apply_login_result(bescheid({false, ""}));
  }
}

void Hauptbruecke::resetFinish(const QString& email_in, const QString& token_in, const QString& pw_in) {
  const std::string email(text::strip_utf8(email_in.toStdString()));
  const std::string token(text::strip_utf8(token_in.toStdString()));
  std::string pw = pw_in.toStdString();
  if (email.empty() || token.empty() || pw.empty()) {
    anmeldung::vergessen(pw);
    return _set_login_state(t("login.err.missing"), "error");
  }
  _set_login_state(t("login.busy.reset"), "busy");
  const bool gestartet = _anmeldung_starten([email, token, pw]() mutable {
    Json ergebnis;
    try {
      ergebnis = bescheid(account::reset_finish(email, token, pw));
    } catch (...) {
      ergebnis = bescheid({false, ""});
    }
    anmeldung::vergessen(pw);
    return ergebnis;
  });
  anmeldung::vergessen(pw);
  if (!gestartet) _apply_login_result(bescheid({false, ""}));
}

void Hauptbruecke::loginGoogle() {
  begin_account_transition();
  _merke_gast_vor_login();
  anmelden_.google_continuation.clear();
  _set_google_auth_url("");
  _set_login_state(t("login.busy.browser"), "busy");
  anmelden_.google_auth_pending = true;
  Q_EMIT googleAuthPendingChanged();
  if (anmelden_.google_cancel) anmelden_.google_cancel->store(true);
  auto abbruch = std::make_shared<std::atomic<bool>>(false);
  anmelden_.google_cancel = abbruch;
  const long long versuch = ++anmelden_.google_versuch;
  auto google = anmelden_.google ? anmelden_.google : GoogleFn([](const oauth_google::Optionen& o) {
    return oauth_google::login_google(o);
  });
  const bool gestartet = im_hintergrund(
      "google", [google, abbruch, versuch](std::stop_token stopp, const Zurueck& zurueck) {
        // Quitting cancels the wait in the browser too.
        const std::stop_callback beim_ende(stopp, [abbruch] { abbruch->store(true); });
        oauth_google::Optionen o;
        o.cancel = abbruch;
        o.on_url = [zurueck, versuch](const std::string& url) {
          zurueck([url, versuch](Hauptbruecke& b) {
            if (versuch == b.anmelden_.google_versuch) b._set_google_auth_url(url);
          });
        };
        std::optional<account::AccountState> st;
        try {
          st = google(o);
        } catch (...) {
        }
        if (abbruch->load()) return;
        Json ergebnis;
        if (st && st->status == "need_2fa") {
          ergebnis = Json{{"statusText", t("login.2fa.prompt")},
                          {"statusKind", "info"},
                          {"needs2fa", true},
                          {"_twofa_pending", st->message},
                          {"_twofa_email", ""}};
        } else {
          ergebnis = _login_payload(st ? &*st : nullptr);
          if (st && st->status == "device_limit") {
            ergebnis["google"] = true;
            ergebnis["continuation"] = st->message;
          }
        }
        ergebnis["google_versuch"] = versuch;
        zurueck([ergebnis = std::move(ergebnis)](Hauptbruecke& b) { Q_EMIT b._loginResult(ergebnis); });
      });
  if (!gestartet) _apply_login_result(Json{{"statusText", t("login.err.failed")}, {"statusKind", "error"},
                                           {"google_versuch", versuch}});
}

void Hauptbruecke::cancelGoogleLogin() {
  if (!anmelden_.google_auth_pending) return;
  if (anmelden_.google_cancel) anmelden_.google_cancel->store(true);
  anmelden_.google_cancel.reset();
  ++anmelden_.google_versuch;
  _set_google_auth_url("");
  anmelden_.google_auth_pending = false;
  Q_EMIT googleAuthPendingChanged();
  if (account_transition_in_progress()) end_account_transition();
  _set_login_state("", "info");
}

}  // namespace quorvel::fenster
