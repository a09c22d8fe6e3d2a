// The main bridge's account page: who is signed in, the account's devices,
// and the binding of the per-account data to the account signed in now.
#include "account/geraete_liste.h"
#include "account/konto_sicherheit.h"
#include "account/konto_stand.h"
#include "app/fenster/anmeldung_regeln.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/t_oder.h"
#include "core/json_wert.h"
#include "dictation/textrules/dictionary_store.h"
#include "records/history/history.h"
#include "records/stats.h"
#include "ui/widgets/i18n.h"

namespace quorvel::fenster {

using Json = nlohmann::ordered_json;

namespace {

std::string t(const std::string& key) { return t_oder_schluessel(key); }

}  // namespace

// -- Account information

QVariantMap Hauptbruecke::accountInfo() {
  const auto st = _account_state();
  if (!st) {
    return {{"enabled", true}, {"loggedIn", false}, {"gast", false},      {"email", QString()},
            {"status", QStringLiteral("loggedout")}, {"statusText", QString()}, {"handle", QString()}};
  }
  static const std::map<std::string, std::string> LABEL{{"active", "status.active"},
                                                        {"device_limit", "status.device_limit"},
                                                        {"error", "status.error"},
                                                        {"loggedout", "status.loggedout"}};
  const bool gast = _ist_gast(st.get());
  const auto label = LABEL.find(st->status);
  return {{"enabled", true},
          {"loggedIn", st->is_logged_in()},
          {"gast", gast},
          {"email", gast ? QString() : QString::fromStdString(st->email)},
          {"status", QString::fromStdString(st->status)},
          {"statusText", QString::fromStdString(label == LABEL.end() ? st->status : t(label->second))},
          {"handle", QString::fromStdString(_effective_handle(st.get(), false))}};
}

// -- Devices

QVariantList Hauptbruecke::accountDevices() const { return _als_qml(konto_seite_.devices).toList(); }

QVariantMap Hauptbruecke::othersSignOutState() const {
  const Json& s = konto_seite_.andere_abmelden;
  return _als_qml(s.is_object() && !s.empty() ? s : Json{{"phase", ""}}).toMap();
}

void Hauptbruecke::_apply_devices(const Json& liste) {
  konto_seite_.devices = liste.is_array() ? liste : Json::array();
  Q_EMIT accountChanged();
}

void Hauptbruecke::_apply_andere_abgemeldet(const Json& zustand) {
  konto_seite_.andere_abmelden = zustand.is_object() && !zustand.empty() ? zustand : Json{{"phase", ""}};
  Q_EMIT othersSignOutChanged();
}

namespace {

// A list result counts only while no account change came in between.
Hauptbruecke::Ergebnis liste_anwenden(std::optional<Json> liste, long long generation) {
  return [liste = std::move(liste), generation](Hauptbruecke& b) {
    if (liste && generation == b.account_transition_generation()) Q_EMIT b._devicesFetched(*liste);
  };
}

std::optional<Json> geraete_holen(const account::AccountState& st, const std::string& ohne_name) {
  try {
    return anmeldung::map_devices(account::list_devices(st), ohne_name);
  } catch (...) {
    return Json::array();
  }
}

}  // namespace

void Hauptbruecke::refreshDevices() {
  const auto st = _account_state();
  if (!st || !st->is_logged_in()) return _apply_devices(Json::array());
  im_hintergrund("geraete", [st = *st, gen = account_transition_generation(), ohne = t("account.device")](
                                std::stop_token, const Zurueck& zurueck) { zurueck(liste_anwenden(geraete_holen(st, ohne), gen)); });
}

void Hauptbruecke::revokeDevice(const QString& session_id) {
  const auto st = _account_state();
  if (!st) return;
  im_hintergrund("geraete", [st = *st, id = session_id.toStdString(), gen = account_transition_generation(),
                             ohne = t("account.device")](std::stop_token, const Zurueck& zurueck) {
    std::optional<Json> liste = Json::array();
    try {
      (void)account::revoke_device(st, id);
      liste = anmeldung::map_devices(account::list_devices(st), ohne);
    } catch (...) {
      liste = Json::array();
    }
    zurueck(liste_anwenden(std::move(liste), gen));
  });
}

void Hauptbruecke::signOutOtherDevices() {
  if (konto_seite_.andere_abmelden.value("phase", "") == "busy") return;
  const auto st = _account_state();
  if (!st || !st->is_logged_in()) return _apply_andere_abgemeldet({{"phase", "fehler"}, {"code", "nicht_angemeldet"}});
  _apply_andere_abgemeldet({{"phase", "busy"}});
  const bool gestartet = im_hintergrund(
      "andere_abmelden", [st = *st, gen = account_transition_generation(), ohne = t("account.device")](
                             std::stop_token, const Zurueck& zurueck) {
        Json ergebnis;
        try {
          const auto antwort = account::konto_sicherheit::ueberall_abmelden(st, true);
          ergebnis = antwort.ok ? Json{{"phase", "ok"},
                                       {"n", json_wert::als_ganzzahl(antwort.daten.value("abgemeldet", Json(0))).value_or(0)}}
                                : Json{{"phase", "fehler"}, {"code", antwort.code}};
        } catch (...) {
          ergebnis = Json{{"phase", "fehler"}, {"code", "keine_verbindung"}};
        }
        std::optional<Json> liste;
        try {
          liste = anmeldung::map_devices(account::list_devices(st), ohne);
        } catch (...) {
        }
        zurueck([ergebnis, gen](Hauptbruecke& b) {
          if (gen == b.account_transition_generation()) {
            Q_EMIT b._andereAbgemeldet(ergebnis);
          } else {
            Q_EMIT b._andereAbgemeldet({{"phase", ""}});
          }
        });
        if (liste) zurueck(liste_anwenden(std::move(liste), gen));
      });
  if (!gestartet) _apply_andere_abgemeldet({{"phase", "fehler"}, {"code", "keine_verbindung"}});
}

// -- Binding the per-account data

void Hauptbruecke::_bind_stats_to_account() {
  _daten_sync_vergessen();
  try {
    const std::string key = account::account_key(account::load_state().email);
    // Another account: the leaderboard's figures of the previous one go
    // with it (the ranking display keeps them), and so does a two-factor
    // set-up with its secret or backup codes.
    if (key != konto_seite_.lb_konto_marke) {
      if (!zwei_faktor_.empty()) _apply_twofa_result(Json::object());
      statistik_.lb_basis.clear();
      statistik_.lauf.woerter = statistik_.lauf.vorschau = 0;
      statistik_.lb_you_words_gemeldet = -1;
    }
    konto_seite_.lb_konto_marke = key;
    {
      const std::lock_guard lock(ki_delivery_lock_);
      stats::set_account(key);
      if (history_) history_->set_account(key);
    }
    dictionary::set_account(key);
    Q_EMIT dictionaryReloaded(dictionary::load());
  } catch (...) {
    // What was bound stays bound; the handle still follows.
  }
  _bind_handle_to_account();
  // The standard name is made here, on this thread, never by a reader.
  try {
    (void)_effective_handle();
  } catch (...) {
  }
}

void Hauptbruecke::_bind_handle_to_account() {
  std::string key;
  try {
    key = account::account_key(account::load_state().email);
  } catch (...) {
  }
  const Json gebunden = _cfg("lb_handle_account");
  if (gebunden == key) return;
  if (gebunden.is_null()) {
    _set_prefs({{"lb_handle_account", key}}, false);
    return;
  }
  _set_prefs({{"lb_handle", ""}, {"lb_seq", 0}, {"lb_handle_changes", Json::array()}, {"lb_handle_account", key}}, false);
  Q_EMIT accountChanged();
}

}  // namespace quorvel::fenster
