#include "account/account.h"
#include "account/frische.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/t_oder.h"
#include "account/woerter_buch.h"
#include "app/fenster/lb_abstaende.h"
#include "core/json_wert.h"
#include "records/stats.h"
#include "records/zahlen_boden.h"

namespace quorvel::start {

namespace {

// The sign-in situation as the account file has it, for the workers, which
// hold nothing of the bridge.
std::string anmeldelage_von_platte() noexcept {
  try {
    const account::AccountState st = account::load_state();
    return rangliste::anmeldelage(st.session_rejected, st.is_logged_in());
  } catch (...) {
    return rangliste::LB_ANMELDEGRUENDE[1];
  }
}

}  // namespace

bool Hauptbruecke::_sitzung_verworfen() const noexcept {
  try {
    const auto st = _account_state();
    return st && st->session_rejected;
  } catch (...) {
    return false;
  }
}

std::string Hauptbruecke::_lb_anmeldelage() const noexcept {
  return rangliste::anmeldelage(_sitzung_verworfen(), _logged_in_fast());
}

std::string Hauptbruecke::_fetch_token() {
  try {
    const auto st = account::ensure_fresh(account::load_state());
    return st && st->is_logged_in() ? st->access_token : std::string();
  } catch (...) {
    return {};
  }
}

rangliste::Zugang Hauptbruecke::_lb_zugang() const {
  rangliste::Zugang z;
  z.uhr = rangliste_.uhr;
  z.anmeldelage = anmeldelage_von_platte;
  z.token = rangliste_.token ? rangliste_.token : std::function<std::string()>(&Hauptbruecke::_fetch_token);
  z.starten = [starter = pool_.starter()](std::function<void()> job) {
    return starter("lb_token", [job = std::move(job)](std::stop_token) { job(); });
  };
  z.abrufen = rangliste_.abrufen ? rangliste_.abrufen
                                 : [](const std::string& api, const std::string& token, double timeout) {
                                     return leaderboard::fetch(api, token, timeout);
                                   };
  return z;
}

void Hauptbruecke::_lb_log(const std::string& text) noexcept { rangliste::lb_log(text); }

QString Hauptbruecke::joinLeaderboard() {
  try {
    _set_prefs(nlohmann::ordered_json{{"leaderboard_optin", true}});
    if (accountInfo().value("loggedIn").toBool()) {
      _auto_join_leaderboard();
      return QString::fromStdString(t_oder("lb.join.done", "Du bist jetzt in der Rangliste dabei."));
    }
    Q_EMIT loginRequested();
    return QString::fromStdString(t_oder("lb.join.login", "Melde dich an, um in der Rangliste mitzumachen."));
  } catch (...) {
    return {};
  }
}

void Hauptbruecke::_melde_rueckstand(const std::string& periode, const nlohmann::ordered_json& server_woerter) {
  if (periode != "gesamt") return;
  account::AccountState st;
  long long lokal = 0;
  try {
    st = account::load_state();
    if (!st.is_logged_in()) return;
    const auto s = stats::get();
    if (!s) return;
    lokal = s->total_words();
  } catch (...) {
    return;
  }
  long long fehlend = 0;
  try {
    // Words the operator deducted and words still on their way are not
    // missing.
    fehlend = zahlen_boden::rueckstand_fehlend(lokal, server_woerter, std::max(0LL, st.srv_korrigiert),
                                               woerter_buch::BUCH().in_pruefung(_boden_konto(&st)));
  } catch (...) {
    long long server = 0;
    try {
      if (json_wert::wahr(server_woerter)) server = json_wert::als_ganzzahl(server_woerter).value_or(0);
    } catch (...) {
    }
    fehlend = lokal - server;
  }
  const double jetzt = rangliste_.uhr->seconds();
  if (!lb_seite::rueckstand_melden(periode, true, fehlend, jetzt, rueckstand_zuletzt_)) return;
  rueckstand_zuletzt_ = jetzt;
  Q_EMIT lbRueckstand(QVariant::fromValue(static_cast<qlonglong>(fehlend)));
}

}  // namespace quorvel::start
