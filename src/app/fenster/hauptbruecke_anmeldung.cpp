// The main bridge's sign-in: the view's state and visibility, the password,
// second-factor and sign-up submits, the handling of their results, and the
// settings gate that completes a sign-in once the account's settings are in.
#include <QPointer>

#include <cstdio>
#include <exception>

#include "account/anmeldung.h"
#include "account/gast.h"
#include "account/konto_stand.h"
#include "app/fenster/anmeldung_regeln.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/t_oder.h"
#include "app/verdrahtung/zeitgeber.h"
#include "core/branding.h"
#include "core/call_stack.h"
#include "core/json_wert.h"
#include "core/text/utf8_text.h"
#include "ui/widgets/i18n.h"
#include "watch/qt/fadenwache.h"

namespace quorvel::fenster {

using Json = nlohmann::ordered_json;

namespace {

std::string t(const std::string& key) { return t_oder_schluessel(key); }

void zeile(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}


}  // namespace

// -- View state and visibility

QVariant Hauptbruecke::loginState() const { return _als_qml(anmelden_.state); }

void Hauptbruecke::_set_login_state(const std::string& text, const std::string& kind, const Json& devices, bool done,
                                    bool needs2fa) {
  anmelden_.state = anmeldung::view_state(text, kind, devices, done, needs2fa);
  Q_EMIT loginStateChanged();
}

void Hauptbruecke::setLoginVisible(bool an) {
  if (an == anmelden_.visible) return;
  anmelden_.visible = an;
  if (!an) {
    anmelden_.start_mode.clear();
  } else {
    anmelden_.google_continuation.clear();
    _set_login_state("", "info");
  }
  Q_EMIT loginVisibleChanged();
}

void Hauptbruecke::closeLogin() {
  if (login_gate_active_) return;
  setLoginVisible(false);
  // Nothing runs that could repeat the sign-in: the secrets go.
  if (anmelden_.state.value("statusKind", "") != "busy") _anmelde_geheimnisse_vergessen();
}

void Hauptbruecke::openLogin() { Q_EMIT loginRequested(); }

void Hauptbruecke::loginClearStatus() {
  if (anmelden_.state.value("statusKind", "") != "busy") _set_login_state("", "info");
}

bool Hauptbruecke::loginGoogleAvailable() const {
  try {
    return !branding::GOOGLE_CLIENT_ID.empty();
  } catch (...) {
    return false;
  }
}

void Hauptbruecke::setOnbTestActive(bool an) {
  anmelden_.onb_test_aktiv = an;
  anmelden_.onb_test_versuch = false;
  anmelden_.onb_test_hoer_t0.reset();
  if (!anmelden_.onb_test_hinweis.isEmpty()) {
    anmelden_.onb_test_hinweis.clear();
    Q_EMIT onboardingChanged();
  }
  Q_EMIT onbTestActiveChanged(an);
}

void Hauptbruecke::_set_google_auth_url(const std::string& url) {
  const std::lock_guard lock(anmelden_.google_sperre);
  anmelden_.google_auth_url = url;
}

void Hauptbruecke::openGoogleAuthUrl() {
  std::string url;
  {
    const std::lock_guard lock(anmelden_.google_sperre);
    url = anmelden_.google_auth_url;
  }
  if (!url.empty()) Q_EMIT openUrlRequested(QString::fromStdString(url));
}

void Hauptbruecke::_anmelde_geheimnisse_vergessen() {
  anmeldung::vergessen(anmelden_.pw);
  anmeldung::vergessen(anmelden_.twofa_code);
  anmeldung::vergessen(anmelden_.twofa_pending);
  anmelden_.email.clear();
  anmelden_.twofa_email.clear();
}

// -- Submits

Json Hauptbruecke::_login_payload(const account::AccountState* st) { return anmeldung::login_payload(st, t); }

void Hauptbruecke::_login_nebenschritt(const std::string& name, const std::function<void()>& schritt) noexcept {
  try {
    schritt();
  } catch (const std::exception& e) {
    try {
      zeile("[login] Nebenschritt " + name + " fehlgeschlagen: " + call_stack::type_name(e) + ": " + e.what());
    } catch (...) {
    }
  } catch (...) {
    zeile("[login] Nebenschritt " + name + " fehlgeschlagen: unbekannt: ");
  }
}

bool Hauptbruecke::_anmeldung_starten(std::function<Json()> arbeit) {
  return im_hintergrund("login", [arbeit = std::move(arbeit)](std::stop_token, const Zurueck& zurueck) {
    Json ergebnis;
    try {
      ergebnis = arbeit();
    } catch (...) {
      ergebnis = _login_payload(nullptr);
    }
    zurueck([ergebnis = std::move(ergebnis)](Hauptbruecke& b) { Q_EMIT b._loginResult(ergebnis); });
  });
}

void Hauptbruecke::loginSubmit(const QString& email_in, const QString& pw_in) {
  const std::string email(text::strip_utf8(email_in.toStdString()));
  std::string pw = pw_in.toStdString();
  if (email.empty() || pw.empty()) {
    anmeldung::vergessen(pw);
    return _set_login_state(t("login.err.missing"), "error");
  }
  begin_account_transition();
  anmelden_.email = email;
  anmelden_.pw = pw;
  _merke_gast_vor_login();
  anmelden_.google_continuation.clear();
  anmeldung::vergessen(anmelden_.twofa_pending);
  anmeldung::vergessen(anmelden_.twofa_code);
  anmelden_.twofa_email.clear();
  _set_login_state(t("login.busy.login"), "busy");
  auto anmelden = anmelden_.login ? anmelden_.login : LoginFn(&account::login);
  const bool gestartet = _anmeldung_starten([anmelden, email, pw]() mutable {
    std::optional<account::AccountState> st;
    try {
      st = anmelden(email, pw, "");
    } catch (...) {
    }
    anmeldung::vergessen(pw);
    if (st && st->status == "need_2fa") {
      return Json{{"statusText", t("login.2fa.prompt")},
                  {"statusKind", "info"},
                  {"needs2fa", true},
                  {"_twofa_pending", st->message},
                  {"_twofa_email", email}};
    }
    return _login_payload(st ? &*st : nullptr);
  });
  anmeldung::vergessen(pw);
  if (!gestartet) _apply_login_result(_login_payload(nullptr));
}

void Hauptbruecke::login2fa(const QString& code_in) {
  const std::string code(text::strip_utf8(code_in.toStdString()));
  if (code.empty()) return _set_login_state(t("login.err.missing"), "error", nullptr, false, true);
  begin_account_transition();
  const std::string email = anmelden_.twofa_email;
  const std::string pending = anmelden_.twofa_pending;
  anmelden_.twofa_code = code;
  _set_login_state(t("login.busy.login"), "busy", nullptr, false, true);
  auto zweiter = anmelden_.login_2fa ? anmelden_.login_2fa : Login2faFn(&account::login_2fa);
  const bool gestartet = _anmeldung_starten([zweiter, email, pending, code]() {
    std::optional<account::AccountState> st;
    try {
      st = zweiter(email, pending, code, "");
    } catch (...) {
    }
    Json ergebnis = _login_payload(st ? &*st : nullptr);
    if (ergebnis.value("statusKind", "") == "error") ergebnis["needs2fa"] = true;
    return ergebnis;
  });
  if (!gestartet) _apply_login_result(Json{{"statusText", t("login.err.failed")}, {"statusKind", "error"}, {"needs2fa", true}});
}

void Hauptbruecke::signupSubmit(const QString& email_in, const QString& pw_in) {
  const std::string email(text::strip_utf8(email_in.toStdString()));
  std::string pw = pw_in.toStdString();
  if (email.empty() || pw.empty()) {
    anmeldung::vergessen(pw);
    return _set_login_state(t("login.err.missing"), "error");
  }
  anmelden_.gast_start = false;
  _set_login_state(t("login.busy.signup"), "busy");
  auto registrieren = anmelden_.signup ? anmelden_.signup : SignupFn(&account::signup);
  const bool gestartet = _anmeldung_starten([registrieren, email, pw]() mutable {
    account::SignupAntwort antwort{false, "", true};
    try {
      antwort = registrieren(email, pw);
    } catch (...) {
      antwort = {false, "", true};
    }
    anmeldung::vergessen(pw);
    const std::string art = !antwort.ok ? "error" : antwort.mail_gesendet ? "success" : "warn";
    return Json{{"statusText", antwort.message.empty() ? t("login.err.generic") : antwort.message}, {"statusKind", art}};
  });
  anmeldung::vergessen(pw);
  if (!gestartet) _apply_login_result(Json{{"statusText", t("login.err.generic")}, {"statusKind", "error"}});
}

// -- A result on this thread

void Hauptbruecke::_apply_login_result(const Json& ergebnis_in) {
  const Json r = ergebnis_in.is_object() ? ergebnis_in : Json::object();
  if (r.contains("google_versuch") &&
      json_wert::als_ganzzahl(r["google_versuch"]).value_or(-1) != anmelden_.google_versuch) {
    return;
  }
  const bool done = r.value("done", Json(false)) == true;
  if (done && loeschen_.abschied_wartet) {
    loeschen_.abschied_wartet = false;
    loeschen_.state = Json{{"phase", ""}};
    Q_EMIT accountDeleteChanged();
  }
  if (anmelden_.google_auth_pending) {
    anmelden_.google_auth_pending = false;
    Q_EMIT googleAuthPendingChanged();
  }
  if (r.value("google", Json(false)) == true) {
    anmelden_.google_continuation = json_wert::text_oder_leer(r.value("continuation", Json("")));
  }
  // A second factor wanted: its challenge, never shown.
  if (r.contains("_twofa_pending")) {
    anmelden_.twofa_pending = json_wert::text_oder_leer(r["_twofa_pending"]);
    anmelden_.twofa_email = json_wert::text_oder_leer(r.value("_twofa_email", Json("")));
  }
  _set_login_state(json_wert::text_oder_leer(r.value("statusText", Json(""))),
                   json_wert::text_oder_leer(r.value("statusKind", Json("info"))), r.value("devices", Json()), done,
                   r.value("needs2fa", Json(false)) == true);
  if (!done) {
    if (account_transition_in_progress()) end_account_transition();
    return;
  }
  _login_nebenschritt("konto-seite", [this] { refreshAccount(); });
  _login_nebenschritt("geraete", [this] { refreshDevices(); });
  const bool gast = _login_ist_gast();
  _gast_einrichtung_uebernehmen();
  _gast_uebernehmen_starten();
  _anmelde_geheimnisse_vergessen();
  _login_nebenschritt("bindung", [this] { _bind_stats_to_account(); });
  _login_nebenschritt("refresh", [this] { refresh(); });
  _login_nebenschritt("duell", [this] { _duell_takt(true); });
  if (!gast) {
    _login_nebenschritt("rangliste", [this] { _auto_join_leaderboard(); });
  }
  _begin_settings_gate();
}

// -- The guest's hand-over

void Hauptbruecke::_merke_gast_vor_login() {
  anmelden_.gast_start = false;
  anmelden_.gast_vor_login.reset();
  try {
    const auto st = account::load_state_strict();
    if (st && _ist_gast(&*st)) anmelden_.gast_vor_login = *st;
  } catch (...) {
  }
}

void Hauptbruecke::_gast_einrichtung_uebernehmen() {
  try {
    const auto& gast = anmelden_.gast_vor_login;
    if (!gast) return;
    const auto st = account::load_state_strict();
    if (!st || !st->is_logged_in() || _ist_gast(&*st)) return;
    const std::string gast_key = account::account_key(gast->email);
    const std::string neu_key = account::account_key(st->email);
    if (gast_key.empty() || neu_key.empty() || gast_key == neu_key) return;
    if (_is_onboarded_here(gast_key) && !_is_onboarded_here(neu_key)) {
      _mark_onboarded_here(neu_key);
      _cfg_save();
    }
  } catch (...) {
  }
}

void Hauptbruecke::_gast_uebernehmen_starten() {
  try {
    const auto gast = anmelden_.gast_vor_login;
    anmelden_.gast_vor_login.reset();
    if (!gast) return;
    const auto st = account::load_state_strict();
    if (!st || _ist_gast(&*st)) return;
    im_hintergrund("gast_uebernahme", [gast = *gast](std::stop_token, const Zurueck&) {
      try {
        const Json ergebnis = account::gast_uebernehmen(gast);
        _konto_log("Gast uebernommen: " + ergebnis.dump());
      } catch (const std::exception& e) {
        _konto_log(std::string("Gast-Uebernahme fehlgeschlagen: ") + e.what());
      } catch (...) {
        _konto_log("Gast-Uebernahme fehlgeschlagen");
      }
    });
  } catch (...) {
  }
}

// -- Settings gate

verdrahtung::Zeitgeber& Hauptbruecke::_zeitgeber() {
  if (!zeitgeber_) zeitgeber_ = std::shared_ptr<verdrahtung::Zeitgeber>(verdrahtung::qt_zeitgeber(*this));
  return *zeitgeber_;
}

void Hauptbruecke::_spaeter(int ms, std::function<void()> aufruf) {
  _zeitgeber().spaeter(ms, [ich = QPointer<Hauptbruecke>(this), aufruf = std::move(aufruf)] {
    if (ich) aufruf();
  });
}

void Hauptbruecke::_begin_settings_gate() {
  auto& g = gate_;
  g.finish_done = false;
  g.abgemeldet = false;
  const long long token = ++g.token;
  g.was_bound = _settings_state() == ST_BOUND;
  if (_login_ist_gast()) return _finish_login_after_settings(true);
  _set_login_state(t("login.busy.login"), "busy");
  bool gestartet = false;
  try {
    gestartet = _sync_settings(true);
  } catch (const std::exception& e) {
    zeile("[login] Einstellungs-Abgleich nicht gestartet: " + call_stack::type_name(e) + ": " + e.what());
  }
  _spaeter(SETTINGS_GATE_TIMEOUT_MS, [this, token] { _on_settings_gate_timeout(token); });
  if (!gestartet) _finish_login_after_settings(false);
}

void Hauptbruecke::_on_settings_sync_finished(bool ok) {
  if (!gate_.finish_done) _finish_login_after_settings(ok);
}

void Hauptbruecke::_on_settings_gate_timeout(std::optional<long long> token) {
  if (token && *token != gate_.token) return;
  if (gate_.finish_done) return;
  _finish_login_after_settings(false);
}

void Hauptbruecke::_finish_login_after_settings(bool ok) {
  auto& g = gate_;
  if (g.finish_done) return;
  if (!_logged_in_fast()) {
    if (account_transition_in_progress()) end_account_transition();
    // Shown first: showing the view afterwards would wipe the line.
    setLoginVisible(true);
    if (!g.abgemeldet) _set_login_state(t("login.err.failed"), "error");
    return;
  }
  if (!ok && !g.was_bound) _ohne_abgleich_weiter();
  g.finish_done = true;
  if (account_transition_in_progress()) end_account_transition();
  setLoginVisible(false);
  Q_EMIT loginCompleted();
}

void Hauptbruecke::_ohne_abgleich_weiter() {
  try {
    _reset_sync_settings_to_defaults();
    abgleich_.lokal_vorbereitet = _acct_key();
  } catch (...) {
  }
  try {
    _plane_abgleich_wiederholung(0);
  } catch (...) {
  }
}

void Hauptbruecke::_plane_abgleich_wiederholung(int stufe) {
  if (stufe < 0 || stufe >= static_cast<int>(ABGLEICH_WIEDERHOLUNG_MS.size())) return;
  _spaeter(ABGLEICH_WIEDERHOLUNG_MS[static_cast<std::size_t>(stufe)], [this, stufe] { _abgleich_wiederholen(stufe); });
}

void Hauptbruecke::_abgleich_wiederholen(int stufe) {
  try {
    if (!_logged_in_fast() || _settings_state() == ST_BOUND) return;
    (void)_sync_settings(false);
  } catch (...) {
  }
  _plane_abgleich_wiederholung(stufe + 1);
}

}  // namespace quorvel::fenster
