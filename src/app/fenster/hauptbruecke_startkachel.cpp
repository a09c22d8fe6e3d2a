#include <algorithm>
#include <exception>
#include <string>
#include <variant>

#include "app/fenster/battle_werte.h"
#include "app/fenster/bruecke_werte.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/startkachel.h"
#include "app/fenster/zahl_format.h"
#include "app/verdrahtung/nachbarn.h"
#include "core/call_stack.h"
#include "core/logging.h"
#include "records/stats.h"
#include "ui/widgets/i18n.h"

namespace quorvel::fenster {

namespace {

using Json = nlohmann::ordered_json;

QString katalogtext(const startkachel::Zeile& zeile) {
  if (zeile.key.empty()) return {};
  auto& o = verdrahtung::nachbarn::alle().oberflaeche;
  return o.t ? QString::fromStdString(o.t(zeile.key, zeile.werte)) : QString();
}

Json fehler_antwort(bool transient) {
  Json p{{"data", transient ? Json::object() : Json{{"top", Json::array()}, {"you", Json::object()}}},
         {"demo", false},
         {"error", true}};
  if (transient) p["transient"] = true;
  return p;
}

}  // namespace

void Hauptbruecke::_kick_rank_week_fetch(bool force) {
  try {
    auto& k = startkachel_;
    if (k.home_inflight->load() || !_lb_anmeldelage().empty()) return;
    const auto uhr = rangliste_.uhr;
    const double jetzt = uhr->wall_seconds();
    if (!force && jetzt - k.last_rank_fetch.value_or(0.0) < 300.0) return;
    k.last_rank_fetch = jetzt;
    k.home_inflight->store(true);
    const bool gestartet = im_hintergrund(
        "lb_start", [zugang = _lb_zugang(), uhr, flag = k.home_inflight](std::stop_token, const Zurueck& zurueck) {
          // The mark falls however the worker ends.
          struct Ende {
            std::shared_ptr<std::atomic<bool>> flag;
            ~Ende() { flag->store(false); }
          } ende{flag};
          Json payload;
          try {
            const double gefragt = uhr->wall_seconds();
            rangliste::Notiz notiz;
            const auto ergebnis = rangliste::hole_mit_geduld(zugang, "week", notiz);
            if (std::holds_alternative<leaderboard::RateLimited>(ergebnis)) {
              payload = fehler_antwort(true);
            } else if (const Json* antwort = std::get_if<Json>(&ergebnis); antwort && !antwort->empty()) {
              payload = Json{{"data", *antwort}, {"demo", false}, {"error", false}, {"gefragt", gefragt}};
            } else {
              payload = fehler_antwort(false);
            }
          } catch (...) {
            payload = fehler_antwort(false);
          }
          zurueck([payload = std::move(payload)](Hauptbruecke& b) { Q_EMIT b._lbFetched(payload); });
        });
    if (!gestartet) k.home_inflight->store(false);
  } catch (const std::exception& e) {
    startkachel_.home_inflight->store(false);
    logging::get("ui_qml.backend").warning("Startseite: Abruf nicht gestartet ({})", call_stack::type_name(e));
  }
}

void Hauptbruecke::_apply_leaderboard(const Json& payload) {
  try {
    _apply_leaderboard_home(payload.is_object() ? payload : Json::object());
  } catch (const std::exception& e) {
    _lb_log("Startseite: Antwort unlesbar (" + call_stack::type_name(e) + "), letzter Stand bleibt");
  } catch (...) {
    _lb_log("Startseite: Antwort unlesbar (?), letzter Stand bleibt");
  }
}

void Hauptbruecke::_apply_leaderboard_home(const Json& payload) {
  // Everything is read before anything is stored.
  const auto gelesen = startkachel::lesen(payload);
  if (!gelesen) return;
  const startkachel::Kachel& k = *gelesen;
  Json you = Json::object();
  if (const auto data = payload.find("data"); data != payload.end() && data->is_object()) {
    if (const auto y = data->find("you"); y != data->end() && y->is_object()) you = *y;
  }
  const std::string sprache = ui::i18n::current();
  const auto zahl = [&sprache](long long n) { return fmt_num(n, sprache).toStdString(); };

  auto& f = startkachel_;
  f.is_demo = k.demo;
  _serie_vom_konto(you, k.real);
  if (Json werte = battle::duell_werte_lesen(you, k.real); !werte.empty()) f.duell_werte = std::move(werte);
  if (k.last_seq) Q_EMIT lbSeqSeen(static_cast<int>(*k.last_seq));
  f.rank_week = k.platz;
  f.rank_field = k.feld;
  f.rank_percentile = k.perzentil;
  f.rank_delta = k.delta;
  f.rank_delta_available = k.delta_da;
  QVariantList podium;
  for (const auto& e : k.podium) podium.push_back(als_qml(e));
  f.podium = podium;
  f.lb_ahead = k.vorne;
  f.you_handle = k.you_handle;
  Q_EMIT duellGegnerChanged();
  if (k.real) {
    _lb_basis_uebernehmen("woche", k.eigene_woerter, k.gefragt);
    f.home_gap_you = k.eigene_woerter;
  } else {
    statistik_.buddy_message = _next_buddy_tip();
    f.you_line.clear();
    Q_EMIT statsChanged();
    Q_EMIT leaderboardChanged();
    return;
  }
  const auto [buddy, eigene] = startkachel::zeilen(k, statistik_.streak_days, zahl);
  statistik_.buddy_message = katalogtext(buddy);
  f.you_line = katalogtext(eigene);
  f.home_last_fetch = rangliste_.uhr->wall_seconds();
  Q_EMIT statsChanged();
  Q_EMIT leaderboardChanged();
}

void Hauptbruecke::_serie_vom_konto(const Json& you, bool echt) {
  if (!echt || _acct_key().empty()) return;
  const auto s = stats::get();
  if (!s) return;
  try {
    const auto serie = you.find("streak");
    if (!s->adopt_server_streak(serie == you.end() ? Json() : *serie)) return;
  } catch (const std::exception& e) {
    try {
      logging::get("ui_qml.backend").warning("serie_vom_konto: {}", call_stack::type_name(e));
    } catch (...) {
    }
    return;
  }
  statistik_.streak_days = s->streak_days();
  Q_EMIT statsChanged();
}

QVariant Hauptbruecke::_get_lb_ahead() const {
  Json vorne = startkachel_.lb_ahead;
  try {
    if (!vorne.empty() && startkachel_.home_gap_you) {
      const long long zuwachs = std::max(0LL, _lb_zahl("woche") - *startkachel_.home_gap_you);
      vorne["gap"] = std::max(0LL, vorne.value("gap", 0LL) - zuwachs);
    }
  } catch (...) {
  }
  return als_qml(vorne);
}

}  // namespace quorvel::fenster
