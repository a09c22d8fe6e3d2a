#include <QThread>

#include <exception>
#include <string>
#include <variant>

#include "account/account.h"
#include "account/konto_fehler.h"
#include "account/legal_acceptance.h"
#include "account/profil.h"
#include "account/rechtsstand_sperre.h"
#include "app/fenster/battle_werte.h"
#include "app/fenster/bruecke_werte.h"
#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/zeitgeber.h"
#include "core/call_stack.h"
#include "core/json_wert.h"
#include "core/logging.h"

namespace quorvel::start {

namespace {

using Json = nlohmann::ordered_json;

std::string getrimmt(const Json& wert) {
  if (wert.is_null()) return {};
  std::string s = json_wert::text_oder_leer(wert);
  const auto anfang = s.find_first_not_of(" \t\r\n\f\v");
  if (anfang == std::string::npos) return {};
  const auto ende = s.find_last_not_of(" \t\r\n\f\v");
  return s.substr(anfang, ende - anfang + 1);
}

}  // namespace

// -- Pacing

bool Hauptbruecke::_battle_takt_schnell_noetig() const noexcept { return battle::takt_schnell_noetig(battle_.battle); }

void Hauptbruecke::_duell_takt_intervall_anpassen() noexcept {
  try {
    const auto& takt = battle_.duell_takt;
    if (!takt) return;
    const int soll = battle::takt_ms(battle_.battle);
    if (takt->intervall_ms() == soll) return;
    // The service's timers take a new interval only when made; the running
    // one is replaced by one with the wanted pace.
    const bool lief = takt->aktiv();
    auto neu = std::shared_ptr<Takt>(_zeitgeber().takt(soll, true, [this] { _duell_takt(false); }));
    battle_.duell_takt = neu;
    if (lief) neu->start();
  } catch (...) {
  }
}

void Hauptbruecke::_duell_takt(bool force) {
  try {
    _kick_rank_week_fetch(force);
    if (battle_.page_open) return;
    if (battle::tick_holt_battle(force, rangliste_.uhr->wall_seconds(), battle_.last_fetch, battle_.battle))
      battleHolen(false);
  } catch (const std::exception& e) {
    logging::get("ui_qml.backend").warning("Duell-Takt: {}", call_stack::type_name(e));
  } catch (...) {
    logging::get("ui_qml.backend").warning("Duell-Takt: ?");
  }
}

void Hauptbruecke::duell_starten() {
  if (battle_.duell_takt) return;
  _duell_takt(true);
  try {
    battle_.duell_takt = std::shared_ptr<Takt>(
        _zeitgeber().takt(battle::DUELL_TAKT_MS_LANGSAM, true, [this] { _duell_takt(false); }));
    battle_.duell_takt->start();
  } catch (const std::exception& e) {
    logging::get("ui_qml.backend").warning("Duell-Takt nicht gestartet: {}", call_stack::type_name(e));
  }
}

int Hauptbruecke::duell_takt_ms() const {
  return battle_.duell_takt && battle_.duell_takt->aktiv() ? battle_.duell_takt->intervall_ms() : 0;
}

// -- Legal state

QString Hauptbruecke::_battle_rechtsstand() const noexcept {
  try {
    const auto st = _account_state();
    return QString::fromStdString(account::legal_acceptance::sperrgrund(st ? st.get() : nullptr));
  } catch (...) {
    return {};
  }
}

void Hauptbruecke::_battle_recht_geaendert() {
  _onboarded_nachholen();
  const std::string neu = _battle_rechtsstand().toStdString();
  const std::string alt = battle_.recht_zuletzt;
  battle_.recht_zuletzt = neu;
  const auto wechsel = battle::recht_wechsel(alt, neu);
  if (!wechsel.melden) return;
  Q_EMIT battleRechtsstandChanged();
  if (!wechsel.geoeffnet) return;
  if (!battle_.fehler.empty()) {
    battle_.fehler.clear();
    Q_EMIT battleFehlerChanged();
  }
  battleHolen(true);
}

void Hauptbruecke::_battle_rechtsstand_gemeldet() {
  // Workers post it here, so the value last told has one writer.
  if (QThread::currentThread() != thread()) {
    (void)briefkasten_->zustellen([](Hauptbruecke& b) { b._battle_rechtsstand_gemeldet(); });
    return;
  }
  battle_.recht_zuletzt = _battle_rechtsstand().toStdString();
  Q_EMIT battleRechtsstandChanged();
}

void Hauptbruecke::_onboarded_nachholen() {
  try {
    if (!json_wert::wahr(_cfg("onboarded_server_offen", false))) return;
    const double jetzt = rangliste_.uhr->seconds();
    const double zuletzt = battle_.onb_nachgeholt_t.value_or(0.0);
    if (zuletzt != 0.0 && jetzt - zuletzt < ONB_NACHHOLEN_ABSTAND_S) return;
    battle_.onb_nachgeholt_t = jetzt;
    auto melden = battle_.onboarded_melden ? battle_.onboarded_melden : std::function<bool()>(&account::mark_onboarded);
    (void)im_hintergrund("onb_nachholen", [melden = std::move(melden)](std::stop_token, const Zurueck& zurueck) {
      try {
        const auto st = account::load_state_strict();
        if (!st || !st->is_logged_in()) return;
        if (!account::legal_acceptance::cached_accepted(&*st)) return;
        if (!melden()) return;
      } catch (...) {
        return;
      }
      zurueck([](Hauptbruecke& b) {
        b._cfg_set("onboarded_server_offen", false);
        b._cfg_save();
      });
    });
  } catch (...) {
  }
}

// -- Fetch and apply

void Hauptbruecke::battleHolen(bool force) {
  try {
    auto& f = battle_;
    if (f.inflight->load() || !_lb_anmeldelage().empty() || !_battle_rechtsstand().isEmpty()) return;
    const double jetzt = rangliste_.uhr->wall_seconds();
    if (!force && jetzt - f.last_fetch < battle::BATTLE_DROSSEL_S) return;
    f.last_fetch = jetzt;
    if (_login_ist_gast()) return;
    f.inflight->store(true);
    auto abrufen = f.abrufen ? f.abrufen : [](const std::string& token, double timeout) {
      return leaderboard::battle_fetch(token, timeout);
    };
    const bool gestartet = im_hintergrund(
        "battle", [zugang = _lb_zugang(), abrufen = std::move(abrufen), flag = f.inflight](std::stop_token,
                                                                                            const Zurueck& zurueck) {
          struct Ende {
            std::shared_ptr<std::atomic<bool>> flag;
            ~Ende() { flag->store(false); }
          } ende{flag};
          try {
            const std::string token = rangliste::token_holen(zugang, 8.0).token;
            if (token.empty()) return;
            const leaderboard::Ergebnis data = abrufen(token, 6.0);
            if (std::holds_alternative<std::monostate>(data) && account::rechtsstand_sperre::gesperrt())
              zurueck([](Hauptbruecke& b) { b._battle_rechtsstand_gemeldet(); });
            const Json* antwort = std::get_if<Json>(&data);
            if (!antwort || !antwort->is_object()) return;
            zurueck([antwort = *antwort](Hauptbruecke& b) { b._apply_battle(antwort); });
          } catch (...) {
          }
        });
    if (!gestartet) f.inflight->store(false);
  } catch (const std::exception& e) {
    battle_.inflight->store(false);
    logging::get("ui_qml.backend").warning("Battle: Abruf nicht gestartet ({})", call_stack::type_name(e));
  }
}

void Hauptbruecke::battleSeiteOffen(bool offen) { battle_.page_open = offen; }

void Hauptbruecke::battleNachDiktat() {
  if (battle_.page_open) battleHolen(true);
}

void Hauptbruecke::_apply_battle(const Json& data) {
  auto& f = battle_;
  const Json vorher = f.battle;
  const double stand_vorher = f.stand;
  try {
    f.battle = data.is_object() ? data : Json::object();
    f.stand = rangliste_.uhr->wall_seconds();
  } catch (const std::exception& e) {
    f.battle = vorher;
    f.stand = stand_vorher;
    _lb_log("Battle: Antwort unlesbar (" + call_stack::type_name(e) + "), letzter Stand bleibt");
    return;
  } catch (...) {
    f.battle = vorher;
    f.stand = stand_vorher;
    _lb_log("Battle: Antwort unlesbar (?), letzter Stand bleibt");
    return;
  }
  Q_EMIT battleChanged();
  Q_EMIT duellGegnerChanged();
  _duell_takt_intervall_anpassen();
}

// -- Readers

nlohmann::ordered_json Hauptbruecke::_battle_gegner() {
  try {
    std::vector<std::string> eigene{startkachel_.you_handle};
    try {
      eigene.push_back(_effective_handle());
    } catch (...) {
    }
    return battle::gegner(battle_.battle, eigene);
  } catch (...) {
    return Json::object();
  }
}

long long Hauptbruecke::_battle_zahl(const nlohmann::ordered_json& quelle, const std::string& schluessel) noexcept {
  return battle::zahl(quelle, schluessel);
}

QString Hauptbruecke::_battle_fehlertext(const nlohmann::ordered_json& code) const {
  const std::string c = getrimmt(code);
  if (c.empty()) return {};
  return QString::fromStdString(account::konto_fehler::text_fuer(Json(c)));
}

QVariant Hauptbruecke::_get_lb_duell_gegner() {
  try {
    const Json g = _battle_gegner();
    if (g.empty()) return QVariantMap();
    const std::string name = getrimmt(g.value("h", Json()));
    if (name.empty()) return QVariantMap();
    return QVariantMap{{"handle", QString::fromStdString(name)},
                       {"country", QString::fromStdString(getrimmt(g.value("c", Json())))},
                       {"words", _battle_zahl(g, "w")}};
  } catch (...) {
    return QVariantMap();
  }
}

}  // namespace quorvel::start
