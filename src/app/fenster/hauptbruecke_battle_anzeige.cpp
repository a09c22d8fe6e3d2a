// The battle display: both sides' numbers, the time left, the row of weeks,
// the one-time notices and the plain values of the last battle answer. The
// own numbers are the server's count at take-over plus what was booked here
// since and the running dictation, so they move with every dictation.

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <string>

#include "app/fenster/battle_anzeige_regeln.h"
#include "app/fenster/battle_werte.h"
#include "app/fenster/bruecke_werte.h"
#include "app/fenster/hauptbruecke.h"
#include "core/json_wert.h"
#include "records/stats.h"

namespace quorvel::fenster {

namespace {

using Json = nlohmann::ordered_json;

double als_sekunden(const Json& wert) noexcept {
  try {
    if (wert.is_null()) return 0.0;
    const auto n = json_wert::als_zahl(wert);
    return n && std::isfinite(*n) ? *n : 0.0;
  } catch (...) {
    return 0.0;
  }
}

// Words booked at or after `ts`; 0 without statistics or on failure.
long long gebucht_seit(double ts) noexcept {
  try {
    const auto s = stats::get();
    return s ? std::max(0LL, s->woerter_seit(ts)) : 0;
  } catch (...) {
    return 0;
  }
}

int als_int(long long n) {
  return static_cast<int>(std::clamp<long long>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

void Hauptbruecke::battle_anzeige_einrichten() {
  connect(this, &Hauptbruecke::battleChanged, this, &Hauptbruecke::battleMeinChanged);
  connect(this, &Hauptbruecke::leaderboardChanged, this, &Hauptbruecke::battleMeinChanged);
  connect(this, &Hauptbruecke::statsChanged, this, &Hauptbruecke::battleMeinChanged);
}

// -- Opponent

QString Hauptbruecke::_get_battle_gegner_name() {
  try {
    const Json g = _battle_gegner();
    const auto h = g.find("h");
    return h == g.end() ? QString() : QString::fromStdString(json_wert::text_oder_leer(*h));
  } catch (...) {
    return {};
  }
}

int Hauptbruecke::_get_battle_gegner_woerter() { return als_int(_battle_zahl(_battle_gegner(), "w")); }
int Hauptbruecke::_get_battle_gegner_bester_tag() { return als_int(_battle_zahl(_battle_gegner(), "b")); }
int Hauptbruecke::_get_battle_gegner_serie() { return als_int(_battle_zahl(_battle_gegner(), "s")); }

int Hauptbruecke::_get_battle_gegner_stufen() {
  try {
    const Json g = _battle_gegner();
    return _battle_stufen_gestiegen(_battle_zahl(g, "t"), _battle_zahl(g, "w"));
  } catch (...) {
    return 0;
  }
}

// -- Own side

int Hauptbruecke::_battle_stufen_gestiegen(long long gesamt, long long battle_woerter) noexcept {
  return battle::stufen_gestiegen(gesamt, battle_woerter);
}

long long Hauptbruecke::_battle_gesamt_woerter() const noexcept {
  try {
    const Json zahlen = _server_woerter();
    if (json_wert::wahr(zahlen.value("hat_basis", Json(false)))) return battle::zahl(zahlen, "gesamt");
    const auto s = stats::get();
    return s ? s->total_words() : 0;
  } catch (...) {
    return 0;
  }
}

long long Hauptbruecke::_battle_mein_zahl(const nlohmann::ordered_json& marke, double start) const noexcept {
  long long n = 0;
  try {
    n = std::max(0LL, battle::zahl(marke, "srv"));
    const double at = als_sekunden(marke.value("at", Json()));
    // Nothing booked before the battle began counts.
    n += gebucht_seit(std::max(at, start));
  } catch (...) {
  }
  try {
    n += std::max(0LL, _lb_lauf_offen());
  } catch (...) {
  }
  return n;
}

void Hauptbruecke::_battle_mein_uebernehmen() noexcept {
  try {
    const auto lauf = _get_battle_lauf();
    const double jetzt = rangliste_.uhr->wall_seconds();
    const double start = lauf ? als_sekunden(lauf->value("s", Json())) : 0.0;
    battle_mein_ = battle::marke_nach_antwort(battle_mein_, lauf ? &*lauf : nullptr, jetzt, _BATTLE_MEIN_FRIST_S,
                                              [this, start](const Json& m) { return _battle_mein_zahl(m, start); });
  } catch (...) {
    battle_mein_ = Json::object();
  }
}

std::optional<long long> Hauptbruecke::_battle_meine_live() const noexcept {
  try {
    const auto lauf = _get_battle_lauf();
    if (!lauf) return std::nullopt;
    const auto id = lauf->find("id");
    const std::string lauf_id = id == lauf->end() ? std::string() : json_wert::text_oder_leer(*id);
    const Json marke = battle_mein_.value("id", Json()) == Json(lauf_id)
                           ? battle_mein_
                           : Json{{"id", lauf_id}, {"srv", battle::zahl(*lauf, "mw")}, {"at", battle_.stand}};
    return _battle_mein_zahl(marke, als_sekunden(lauf->value("s", Json())));
  } catch (...) {
    return std::nullopt;
  }
}

int Hauptbruecke::_get_battle_meine_woerter() const {
  try {
    if (const auto live = _battle_meine_live()) return als_int(*live);
    return _get_lb_you_week_words_live();
  } catch (...) {
    return 0;
  }
}

int Hauptbruecke::_get_battle_meine_serie() const {
  try {
    const auto lauf = _get_battle_lauf();
    if (!lauf) return als_int(statistik_.streak_days);
    if (_battle_meine_live().value_or(0) <= 0) return 0;
    // The first dictation in the battle is a day before the server knows it.
    return als_int(std::max(battle::zahl(*lauf, "ms"), 1LL));
  } catch (...) {
    return 0;
  }
}

int Hauptbruecke::_get_battle_mein_bester_tag() const {
  try {
    const auto lauf = _get_battle_lauf();
    if (!lauf) return als_int(battle::zahl(startkachel_.duell_werte, "best_day_words"));
    const long long live = _battle_meine_live().value_or(0);
    long long heute = 0;
    if (stats::get()) {
      const double start = als_sekunden(lauf->value("s", Json()));
      heute = gebucht_seit(std::max(start, _tagesbeginn_unix())) + std::max(0LL, _lb_lauf_offen());
    }
    return als_int(std::min(live, std::max(battle::zahl(*lauf, "mb"), heute)));
  } catch (...) {
    return 0;
  }
}

int Hauptbruecke::_get_battle_meine_stufen() const {
  try {
    return _battle_stufen_gestiegen(_battle_gesamt_woerter(), _get_battle_meine_woerter());
  } catch (...) {
    return 0;
  }
}

// -- Time, row and reason

int Hauptbruecke::_get_battle_rest_sekunden() const {
  try {
    const auto e = battle_.battle.find("e");
    const double ende = e == battle_.battle.end() ? 0.0 : als_sekunden(*e);
    if (ende <= 0.0) return 0;
    const double rest = std::trunc(ende - rangliste_.uhr->wall_seconds());
    return rest > 0.0 ? als_int(static_cast<long long>(std::min(rest, 2.0e9))) : 0;
  } catch (...) {
    return 0;
  }
}

QVariantList Hauptbruecke::_get_battle_verlauf() const {
  QVariantList reihe;
  for (const auto& b : battle::verlauf(battle_.battle)) reihe.push_back(QString::fromStdString(b));
  return reihe;
}

QString Hauptbruecke::_get_battle_grund() {
  try {
    if (!_battle_gegner().empty()) return {};
    const auto g = battle_.battle.find("grund");
    return g == battle_.battle.end() ? QString() : QString::fromStdString(json_wert::text_oder_leer(*g));
  } catch (...) {
    return {};
  }
}

// -- One-time notices

nlohmann::ordered_json Hauptbruecke::_battle_letzter_abschluss() const noexcept {
  return battle::letzter_abschluss(battle_.battle);
}

bool Hauptbruecke::_get_battle_ergebnis_faellig() const {
  try {
    const Json letzter = _battle_letzter_abschluss();
    const auto woche = letzter.find("woche");
    if (woche == letzter.end()) return false;
    return json_wert::text_oder_leer(_cfg("battle_ergebnis_gezeigt", "")) != woche->get<std::string>();
  } catch (...) {
    return false;
  }
}

QVariant Hauptbruecke::_get_battle_letztes_ergebnis() const { return als_qml(_battle_letzter_abschluss()); }

void Hauptbruecke::battleErgebnisGesehen() {
  try {
    const Json letzter = _battle_letzter_abschluss();
    const auto woche = letzter.find("woche");
    if (woche == letzter.end()) return;
    _cfg_set("battle_ergebnis_gezeigt", *woche);
    _cfg_save();
    Q_EMIT battleChanged();
  } catch (...) {
  }
}

bool Hauptbruecke::_get_battle_hinweis_faellig() const {
  try {
    const auto st = _account_state();
    if (_ist_gast(st.get())) return false;
    return !json_wert::wahr(_cfg("battle_hinweis_gezeigt", false));
  } catch (...) {
    return false;
  }
}

void Hauptbruecke::battleHinweisGesehen() {
  try {
    _cfg_set("battle_hinweis_gezeigt", true);
    _cfg_save();
    Q_EMIT battleHinweisChanged();
  } catch (...) {
  }
}

// -- Plain values

std::optional<nlohmann::ordered_json> Hauptbruecke::_get_battle_lauf() const {
  const auto l = battle_.battle.find("l");
  if (l == battle_.battle.end() || !l->is_object()) return std::nullopt;
  return *l;
}

QVariant Hauptbruecke::_get_battle_lauf_qml() const {
  try {
    // No battle reads as null in QML, not as undefined.
    const auto lauf = _get_battle_lauf();
    return als_qml(lauf ? *lauf : Json());
  } catch (...) {
    return als_qml(Json());
  }
}

QVariant Hauptbruecke::_get_battle_anfragen_aus() const {
  try {
    const auto aus = battle_.battle.find("aus");
    return aus != battle_.battle.end() && aus->is_array() ? als_qml(*aus) : QVariant(QVariantList());
  } catch (...) {
    return QVariantList();
  }
}

QVariant Hauptbruecke::_get_battle_verlauf_neu() const {
  try {
    const auto vb = battle_.battle.find("vb");
    return vb != battle_.battle.end() && vb->is_array() ? als_qml(*vb) : QVariant(QVariantList());
  } catch (...) {
    return QVariantList();
  }
}

}  // namespace quorvel::fenster
