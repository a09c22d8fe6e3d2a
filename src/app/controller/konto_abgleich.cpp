// Keeping the account server's view in step with this PC: the report
// sequence after a reinstall, and the days with speech for the streak.
#include <algorithm>

#include "account/konto_stand.h"
#include "account/konto_sync.h"
#include "app/fenster/hauptfenster.h"
#include "records/history/history.h"
#include "app/controller/controller.h"
#include "app/diktat/diktatweg_pruefungen.h"
#include "core/json_wert.h"
#include "core/local_time.h"
#include "records/leaderboard.h"
#include "records/serie_aktivitaet.h"
#include "records/stats.h"

namespace quorvel::controller {

namespace {

constexpr std::size_t STREAK_TAGE = 90;
constexpr double STREAK_ABSTAND_S = 30.0;

Json identitaet(const Json& stand) {
  const auto [sub, sid] = account::session_identity(stand);
  return Json::array({sub, sid});
}

}  // namespace

void Controller::_sync_streak_activity() {
  // The cheap throttle first: no account file or statistics are read for a
  // report that could not go out anyway.
  const double jetzt_mono = bausteine_.uhr->seconds();
  if (jetzt_mono - streak_sync_last_.load() < STREAK_ABSTAND_S) return;
  Json stand;
  try {
    stand = bausteine_.konto_laden();
  } catch (const std::exception&) {
    return;
  }
  if (!account::is_logged_in(stand)) return;
  const std::string key = account::account_key(account::email(stand));
  const auto statistik = stats::get();
  if (key.empty() || statistik->key() != key) return;

  std::vector<double> stempel = statistik->activity_times();
  if (stempel.size() > STREAK_TAGE) stempel.erase(stempel.begin(), stempel.end() - STREAK_TAGE);
  const auto jetzt = serie_aktivitaet::activity_report(
      std::chrono::duration<double>(local_time::current().time_since_epoch()).count());
  Json zone = Json::object();
  if (!jetzt.zeit_zone.empty()) zone["zeit_zone"] = jetzt.zeit_zone;
  zone["zeit_offset"] = jetzt.zeit_offset;
  const Json ident = identitaet(stand);
  // Sorted by key: "zeit_offset" before "zeit_zone".
  Json zone_sortiert = Json::array();
  for (const char* feld : {"zeit_offset", "zeit_zone"}) {
    if (zone.contains(feld)) zone_sortiert.push_back(Json::array({feld, zone[feld]}));
  }
  const Json signatur = Json::array({ident, stempel, zone_sortiert});
  if (streak_sync_done_.get() == signatur || streak_sync_pending_.get() == signatur) return;

  Json punkte = diktat::aktivitaetspunkte(stempel);
  streak_sync_pending_.set(signatur);
  streak_sync_last_.store(jetzt_mono);
  auftraege_.starten([this, stand, ident, zone, signatur, punkte] {
    try {
      const Json frisch = account::ensure_fresh(stand);
      if (account::is_logged_in(frisch) && identitaet(frisch) == ident) {
        const auto zeit_zone = zone.contains("zeit_zone") ? std::optional(zone["zeit_zone"].get<std::string>()) : std::nullopt;
        if (leaderboard::sync_activity(punkte, account::access_token(frisch), 6.0, zeit_zone,
                                       zone["zeit_offset"].get<int>())) {
          streak_sync_done_.set(signatur);
        }
      }
    } catch (...) {
    }
    // A newer run's mark stays.
    streak_sync_pending_.mit([&](std::optional<Json>& laufend) {
      if (laufend == signatur) laufend.reset();
    });
  });
}

}  // namespace quorvel::controller

namespace quorvel::controller {

namespace {

struct Buendel {
  std::string name;
  Json payload;
};

}  // namespace

double Controller::_push_account_data(double warte) {
  const auto gehalten = account_.load();
  if (!gehalten || !account::is_logged_in(*gehalten)) return 0.0;
  const auto dienst = account::sync::dienst();
  const auto statistik = stats::get();
  if (!dienst || !statistik) return 0.0;

  const Json stand = bausteine_.konto_laden();
  const auto gefasst = dienst->capture_authority(stand);
  // The subject comes only from the verified token payload.
  const std::string subjekt = account::session_identity(stand).first;
  if (!gefasst || subjekt.empty() || !dienst->allowed(stand) ||
      account::session_identity(*gehalten).first != subjekt) {
    return 0.0;
  }
  if (auto* b = window_ ? window_->backend() : nullptr; b && b->account_transition_in_progress()) return 0.0;
  const account::sync::SyncAuthority autoritaet = *gefasst;
  auto daten_passen = [&] {
    return dienst->authority_current(autoritaet) &&
           dienst->snapshot_subject(history_->account_key(), statistik->key()) == subjekt;
  };
  if (!daten_passen()) return 0.0;

  std::vector<Buendel> buendel;
  if (json_wert::wahr(config_->get("history_sync_enabled", true))) {
    Json items = Json::array();
    Json trash = Json::array();
    for (auto& e : history_->raw_items()) items.push_back(std::move(e));
    for (auto& e : history_->raw_trash()) trash.push_back(std::move(e));
    buendel.push_back({account::sync::BUENDEL_HISTORY, Json{{"items", std::move(items)}, {"trash", std::move(trash)}}});
  }
  try {
    buendel.push_back({account::sync::BUENDEL_STATS, Json{{"days", statistik->raw_days()}}});
  } catch (const std::exception&) {
  }
  if (!daten_passen()) return 0.0;

  // The worker only uploads the ready payloads; it never touches history or
  // statistics.
  auto auftrag = auftraege_.starten([dienst, buendel = std::move(buendel), subjekt, autoritaet] {
    for (const auto& b : buendel) {
      try {
        dienst->pull_merge_push(b.name, b.payload, subjekt, autoritaet);
      } catch (...) {
      }
    }
  });
  if (warte <= 0 || !auftrag) return 0.0;
  auto& uhr = *bausteine_.uhr;
  const double beginn = uhr.seconds();
  auftrag->warten(uhr, warte);
  return uhr.seconds() - beginn;
}

}  // namespace quorvel::controller
