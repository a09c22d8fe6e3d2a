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
#include "core/text/utf.h"
#include "ui/widgets/i18n.h"

namespace quorvel::fenster {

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

// The ranking client's call for a battle path.
leaderboard::Ergebnis standard_aufruf(const std::string& art, const Json& args, const std::string& token,
                                      double timeout) {
  const auto text = [&args](const char* key) {
    const auto it = args.find(key);
    return it == args.end() || it->is_null() ? std::string() : json_wert::text_oder_leer(*it);
  };
  if (art == "suche") return leaderboard::battle_suche(text("q"), token, timeout);
  if (art == "anfrage") return leaderboard::battle_anfrage(text("name"), text("dauer"), token, timeout);
  if (art == "antwort") return leaderboard::battle_antwort(text("id"), args.value("ja", Json(false)), token, timeout);
  if (art == "zurueck") return leaderboard::battle_zurueck(text("id"), token, timeout);
  if (art == "aufgeben") return leaderboard::battle_aufgeben(token, timeout);
  if (art == "findbar") {
    const auto [ok, satz] = leaderboard::set_profile(text("name"), "", true, token, timeout,
                                                     json_wert::wahr(args.value("an", Json(false))));
    return ok ? Json{{"ok", true}} : Json{{"fehler_text", satz}};
  }
  return std::monostate{};
}

bool ist_rechtsstand(const Json& code) {
  return account::konto_fehler::handlung_fuer(code) == "rechtsstand";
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
    auto neu = std::shared_ptr<verdrahtung::Takt>(_zeitgeber().takt(soll, true, [this] { _duell_takt(false); }));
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
    battle_.duell_takt = std::shared_ptr<verdrahtung::Takt>(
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
            zurueck([antwort = *antwort](Hauptbruecke& b) { Q_EMIT b._battleFetched(antwort); });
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
  _battle_mein_uebernehmen();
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

// -- Search and challenges

void Hauptbruecke::battleSuche(const QString& q, bool force) {
  auto& f = battle_;
  f.such_query = q.toStdString();
  if (f.such_timer) {
    try {
      f.such_timer->stop();
    } catch (...) {
    }
    f.such_timer.reset();
  }
  if (text::from_utf8(getrimmt(Json(f.such_query))).size() < 2) {
    f.such_treffer = Json::array();
    f.such_laeuft = false;
    Q_EMIT battleSuchChanged();
    return;
  }
  if (force) return _battle_suche_jetzt(f.such_query);
  try {
    f.such_timer = std::shared_ptr<verdrahtung::Takt>(
        _zeitgeber().takt(BATTLE_SUCHE_ENTPRELL_MS, false, [this, text = f.such_query] { _battle_suche_jetzt(text); }));
    f.such_timer->start();
  } catch (const std::exception& e) {
    logging::get("ui_qml.backend").warning("Battle-Suche nicht geplant: {}", call_stack::type_name(e));
  }
}

void Hauptbruecke::_battle_suche_jetzt(const std::string& q) {
  auto& f = battle_;
  if (!_lb_anmeldelage().empty()) return;
  if (_login_ist_gast() || !_battle_rechtsstand().isEmpty()) {
    f.such_laeuft = false;
    Q_EMIT battleSuchChanged();
    return;
  }
  f.such_laeuft = true;
  Q_EMIT battleSuchChanged();
  auto aufruf = f.aufruf ? f.aufruf : BattleAufruf(&standard_aufruf);
  const bool gestartet = im_hintergrund(
      "battle_suche", [zugang = _lb_zugang(), aufruf = std::move(aufruf), q](std::stop_token, const Zurueck& zurueck) {
        // A search that brings no answer still reports back, so the
        // running mark falls; hits and red line stay.
        Json antwort = Json{{"_ohne_antwort", true}};
        try {
          const std::string token = rangliste::token_holen(zugang, 8.0).token;
          if (token.empty()) {
            antwort = Json{{"fehler", "offline"}};
          } else {
            const auto data = aufruf("suche", Json{{"q", q}}, token, 6.0);
            if (!std::holds_alternative<leaderboard::RateLimited>(data)) {
              const Json* j = std::get_if<Json>(&data);
              antwort = j && j->is_object() ? *j : Json{{"fehler", "offline"}};
            }
          }
        } catch (...) {
        }
        zurueck([q, antwort = std::move(antwort)](Hauptbruecke& b) { Q_EMIT b._battleSucheFertig(q, antwort); });
      });
  if (!gestartet) {
    f.such_laeuft = false;
    Q_EMIT battleSuchChanged();
  }
}

void Hauptbruecke::_apply_battle_suche(const std::string& q, const Json& ergebnis) {
  auto& f = battle_;
  if (q != f.such_query) return;
  try {
    const Json e = ergebnis.is_object() ? ergebnis : Json::object();
    if (e.contains("_ohne_antwort")) {
      f.such_laeuft = false;
      Q_EMIT battleSuchChanged();
      return;
    }
    if (const auto code = e.find("fehler"); code != e.end()) {
      if (ist_rechtsstand(*code)) {
        f.fehler.clear();
        _battle_rechtsstand_gemeldet();
      } else {
        f.fehler = _battle_fehlertext(*code).toStdString();
      }
      f.such_treffer = Json::array();
    } else {
      const auto t = e.find("t");
      f.such_treffer = t != e.end() && t->is_array() ? *t : Json::array();
      f.fehler.clear();
    }
  } catch (const std::exception& ex) {
    _lb_log("Battle-Suche: Antwort unlesbar (" + call_stack::type_name(ex) + ")");
    f.such_treffer = Json::array();
  }
  f.such_laeuft = false;
  Q_EMIT battleSuchChanged();
  Q_EMIT battleFehlerChanged();
}

void Hauptbruecke::_battle_aktion_start(const std::string& art, const Json& args) {
  auto& f = battle_;
  if (!_lb_anmeldelage().empty()) {
    f.fehler = ui::i18n::t("konto.err.not_logged_in");
    Q_EMIT battleFehlerChanged();
    return;
  }
  if (art != "findbar" && _login_ist_gast()) return;
  if (!_battle_rechtsstand().isEmpty()) return _battle_rechtsstand_gemeldet();
  auto aufruf = f.aufruf ? f.aufruf : BattleAufruf(&standard_aufruf);
  (void)im_hintergrund("battle_aktion", [zugang = _lb_zugang(), aufruf = std::move(aufruf), art, args](
                                            std::stop_token, const Zurueck& zurueck) {
    Json antwort;
    try {
      const std::string token = rangliste::token_holen(zugang, 8.0).token;
      if (token.empty()) {
        antwort = Json{{"fehler", "offline"}};
      } else {
        const auto data = aufruf(art, args, token, 6.0);
        if (std::holds_alternative<leaderboard::RateLimited>(data)) return;
        const Json* j = std::get_if<Json>(&data);
        antwort = j && j->is_object() ? *j : Json{{"fehler", "offline"}};
      }
    } catch (...) {
      return;
    }
    zurueck([art, antwort = std::move(antwort)](Hauptbruecke& b) { Q_EMIT b._battleAktionFertig(art, antwort); });
  });
}

void Hauptbruecke::_apply_battle_aktion(const std::string& art, const Json& ergebnis) {
  std::string text;
  try {
    const Json e = ergebnis.is_object() ? ergebnis : Json::object();
    if (const auto ft = e.find("fehler_text"); ft != e.end()) {
      text = ft->is_null() ? std::string() : json_wert::text_oder_leer(*ft);
    } else if (const auto code = e.find("fehler"); code != e.end()) {
      if (ist_rechtsstand(*code)) _battle_rechtsstand_gemeldet();
      else text = _battle_fehlertext(*code).toStdString();
    }
  } catch (const std::exception& ex) {
    _lb_log("Battle-Aktion '" + art + "': Antwort unlesbar (" + call_stack::type_name(ex) + ")");
    text.clear();
  }
  battle_.fehler = text;
  Q_EMIT battleFehlerChanged();
  battleHolen(true);
}

void Hauptbruecke::battleAnfrage(const QString& name, const QString& dauer) {
  _battle_aktion_start("anfrage", Json{{"name", name.toStdString()}, {"dauer", dauer.toStdString()}});
}

void Hauptbruecke::battleAntwort(const QString& anfrage_id, bool ja) {
  _battle_aktion_start("antwort", Json{{"id", anfrage_id.toStdString()}, {"ja", ja}});
}

void Hauptbruecke::battleZurueck(const QString& anfrage_id) {
  _battle_aktion_start("zurueck", Json{{"id", anfrage_id.toStdString()}});
}

void Hauptbruecke::battleAufgeben() { _battle_aktion_start("aufgeben", Json::object()); }

void Hauptbruecke::setzeBattleFindbar(bool an) {
  if (!_battle_rechtsstand().isEmpty()) return _battle_rechtsstand_gemeldet();
  battle_.battle["f"] = an;
  Q_EMIT battleChanged();
  std::string name;
  try {
    name = _effective_handle();
  } catch (...) {
  }
  std::u32string zeichen = text::from_utf8(name);
  if (zeichen.size() > 20) zeichen.resize(20);
  name = text::to_utf8(zeichen);
  if (name.empty()) name = "dictator";
  _battle_aktion_start("findbar", Json{{"name", name}, {"an", an}});
}

void Hauptbruecke::battleAnfrageWeggeklickt(const QString& anfrage_id) {
  const std::string id = anfrage_id.toStdString();
  if (id.empty() || !battle_.weggeklickt.insert(id).second) return;
  Q_EMIT battleChanged();
}

void Hauptbruecke::setzeBattleInUebersicht(bool an) {
  _set_prefs(Json{{"battle_in_uebersicht", an}});
  Q_EMIT battleInUebersichtChanged();
}

QVariant Hauptbruecke::_get_battle_such_treffer() const { return als_qml(battle_.such_treffer); }

bool Hauptbruecke::_get_battle_findbar() const {
  const auto it = battle_.battle.find("f");
  return it != battle_.battle.end() && json_wert::wahr(*it);
}

QVariant Hauptbruecke::_get_battle_anfragen_ein() const {
  try {
    const auto an = battle_.battle.find("an");
    if (an == battle_.battle.end() || !an->is_array()) return QVariantList();
    Json liste = Json::array();
    for (const auto& e : *an) {
      if (e.is_object()) {
        const auto id = e.find("id");
        if (id != e.end() && !id->is_null() && battle_.weggeklickt.contains(json_wert::text_oder_leer(*id))) continue;
      }
      liste.push_back(e);
    }
    return als_qml(liste);
  } catch (...) {
    return QVariantList();
  }
}

bool Hauptbruecke::_get_battle_in_uebersicht() const { return json_wert::wahr(_cfg("battle_in_uebersicht", false)); }

}  // namespace quorvel::fenster
