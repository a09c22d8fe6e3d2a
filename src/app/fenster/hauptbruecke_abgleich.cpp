// The main bridge's synchronisation runs: the synced preferences against
// the account's copy, and, with cloud consent, the history, statistics and
// dictionary exchanged in the same run.
#include <chrono>

#include "account/konto_stand.h"
#include "account/konto_sync.h"
#include "account/profil.h"
#include "account/sync/merge_dict.h"
#include "account/sync/merge_history.h"
#include "account/sync_consent.h"
#include "app/fenster/hauptbruecke.h"
#include "core/json_wert.h"
#include "dictation/textrules/dictionary_store.h"
#include "records/history/history.h"
#include "records/stats.h"
#include "records/stats_abgleich.h"

namespace quorvel::fenster {

using Json = nlohmann::ordered_json;
namespace sync = einstellungen_sync;

namespace {

long long jetzt_s() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

Json als_liste(const history::Liste& eintraege) {
  Json liste = Json::array();
  for (const auto& e : eintraege) liste.push_back(e);
  return liste;
}

Json history_stand(const history::History& h) {
  return Json{{"items", als_liste(h.raw_items())}, {"trash", als_liste(h.raw_trash())}};
}

bool gefuellt(const Json& daten, const char* name) {
  const auto it = daten.find(name);
  return it != daten.end() && !it->is_null() && !(it->is_object() && it->empty()) && !(it->is_array() && it->empty());
}

// The merges the interface thread makes with its local data, done on the
// run's worker against the data as they were when the bundles were built:
// with years of statistics and a long history they take far longer than a
// frame. Each keeps what it was made from, so the interface thread takes it
// only while its data are still exactly that; a merge that fails here is
// left to the interface thread.
Json vormischen(const std::vector<Hauptbruecke::SyncBuendel>& buendel, const Json& daten,
                const std::pair<long long, long long>& grenzen) {
  Json vor = Json::object();
  for (const auto& b : buendel) {
    if (!gefuellt(daten, b.name.c_str())) continue;
    try {
      if (b.name == account::sync::BUENDEL_HISTORY) {
        Json ergebnis = account::sync::merge_history_bundle(b.snapshot, daten[b.name], grenzen);
        vor[b.name] = Json{{"stand", b.snapshot}, {"grenzen", {grenzen.first, grenzen.second}},
                           {"ergebnis", std::move(ergebnis)}};
      } else if (b.name == account::sync::BUENDEL_STATS) {
        Json ergebnis = stats::abgleich::merge_stats_bundle(b.snapshot, daten[b.name]);
        vor[b.name] = Json{{"stand", b.snapshot}, {"ergebnis", std::move(ergebnis)}};
      }
    } catch (...) {
    }
  }
  return vor;
}

// The worker's merge of `name` when it was made from `jetzt` (and, for the
// history, under the same caps); none otherwise.
const Json* vorgemischt_fuer(const Json& vor, const char* name, const Json& jetzt,
                             const std::optional<std::pair<long long, long long>>& grenzen = std::nullopt) {
  const auto it = vor.find(name);
  if (it == vor.end() || !it->is_object() || !it->contains("ergebnis")) return nullptr;
  if (grenzen && it->value("grenzen", Json()) != Json{grenzen->first, grenzen->second}) return nullptr;
  if (it->value("stand", Json()) != jetzt) return nullptr;
  return &(*it)["ergebnis"];
}

}  // namespace

// Overlapping runs are allowed: the newest one's result counts.
std::map<std::string, int> Hauptbruecke::_arbeit_grenzen() {
  // One sound check, probe and level meter is active at a time; the ones
  // before may still be finishing after they handed their result over (a
  // cancelled probe or stopped meter ends within one block).
  return {{"settings_sync", 4}, {"lb_join", 2},       {"lb_token", 4},      {"lb_seite", 8},
          {"battle_suche", 3},  {"battle_aktion", 4}, {"update_notes", 4},  {"tonpruefung", 8},
          {"Sprechprobe", 8},   {"Mikropegel", 8},
          // The set-up's model runs overlap while a newer click takes over.
          {"onb_modell", 8},    {"onb_neu", 4},
          // A finished second-recogniser run may still be on its way out
          // when the next one starts; so may a news fetch that handed over
          // its failure when the retry comes (one fetch at a time is the
          // bridge's own flag).
          {"ParakeetLaden", 2}, {"neuigkeiten", 2},
          // A cancelled step or calibration ends at its next block.
          {"MikroSchritt", 8},  {"Einmessung", 8},
          // Consent changes are never cancelled; each one answers.
          {"zustimmung", 8},
          // One ducking trial at a time; the one before may still be
          // restoring after it reported its end.
          {"TonProbe", 4},
          // Feedback sends do not wait for one another; a support report
          // may start as soon as the one before has answered.
          {"Feedback", 16}, {"Postfach", 4}};
}

// -- Account data

std::string Hauptbruecke::_cloud_subjekt() const noexcept {
  try {
    account::sync_consent::Bindung bindung;
    if (history_) bindung.history = history_->account_key();
    if (const auto s = stats::get()) bindung.statistics = s->key();
    bindung.dictionary = dictionary::current_account();
    return account::sync_consent::snapshot_subject(bindung);
  } catch (...) {
    return {};
  }
}

std::vector<Hauptbruecke::SyncBuendel> Hauptbruecke::_build_sync_bundles(bool aus_login) {
  std::vector<SyncBuendel> buendel;
  if (!aus_login && account_transition_in_progress()) return buendel;
  const std::string subjekt = _cloud_subjekt();
  if (subjekt.empty()) return buendel;
  if (history_ && json_wert::wahr(_cfg("history_sync_enabled", true))) {
    buendel.push_back({account::sync::BUENDEL_HISTORY, history_stand(*history_)});
  }
  if (const auto s = stats::get()) buendel.push_back({account::sync::BUENDEL_STATS, Json{{"days", s->raw_days()}}});
  try {
    buendel.push_back({account::sync::BUENDEL_DICT, dictionary::load()});
  } catch (...) {
    // Without a readable dictionary the other data still go.
  }
  if (_cloud_subjekt() != subjekt) buendel.clear();
  return buendel;
}

std::pair<Json, Json> Hauptbruecke::_daten_austauschen(const std::vector<SyncBuendel>& buendel,
                                                       const std::string& subjekt,
                                                       const account::sync::SyncAuthority& autoritaet) {
  Json daten = Json::object();
  Json belegt = Json::array();
  try {
    const auto dienst = account::sync::dienst();
    if (!dienst) return {daten, belegt};
    for (const auto& b : buendel) {
      const auto antwort = dienst->pull_merge_push(b.name, b.snapshot, subjekt, autoritaet);
      if (antwort.merged) daten[b.name] = *antwort.merged;
      if (antwort.server_gelesen) belegt.push_back(b.name);
    }
  } catch (...) {
    // What was gathered before stays.
  }
  return {daten, belegt};
}

void Hauptbruecke::_apply_data_sync(const Json& daten, const Json& belegt, const Json& vorgemischt) {
  if (!daten.is_object() || daten.empty()) return;
  const auto bestaetigt = [&](const char* name) {
    return belegt.is_array() && std::find(belegt.begin(), belegt.end(), name) != belegt.end();
  };
  bool geaendert = false;
  // What this device added while the run was on the network is merged in
  // once more; unless nothing came in, then the worker's merge is that.
  if (history_ && gefuellt(daten, account::sync::BUENDEL_HISTORY)) {
    const Json stand = history_stand(*history_);
    const auto grenzen = history::aktuelle_grenzen();
    const Json* vor = vorgemischt_fuer(vorgemischt, account::sync::BUENDEL_HISTORY, stand, grenzen);
    const Json vereint =
        vor ? *vor : account::sync::merge_history_bundle(stand, daten[account::sync::BUENDEL_HISTORY], grenzen);
    history_->set_raw(vereint.value("items", Json::array()), vereint.value("trash", Json::array()));
    geaendert = true;
  }
  if (const auto s = stats::get(); s && gefuellt(daten, account::sync::BUENDEL_STATS)) {
    const Json stand{{"days", s->raw_days()}};
    const Json* vor = vorgemischt_fuer(vorgemischt, account::sync::BUENDEL_STATS, stand);
    const Json vereint = vor ? *vor : stats::abgleich::merge_stats_bundle(stand, daten[account::sync::BUENDEL_STATS]);
    s->set_raw_days(vereint.value("days", Json::object()));
    geaendert = true;
    if (bestaetigt(account::sync::BUENDEL_STATS)) {
      daten_sync_.erfolgt = true;
      daten_sync_.konto = _acct_key();
    }
  }
  if (gefuellt(daten, account::sync::BUENDEL_DICT)) {
    try {
      // A word learnt here while the run was on the network stays: the
      // merged copy is merged once more with the dictionary as it is now.
      Json buch = daten[account::sync::BUENDEL_DICT];
      try {
        buch = account::sync::merge_dict_bundle(dictionary::load(), buch);
      } catch (const account::sync::MergeFehler&) {
        // A local copy that cannot be united leaves the merged one as it came.
      }
      dictionary::save(buch);
      Q_EMIT dictionaryReloaded(dictionary::load());
    } catch (...) {
    }
  }
  if (geaendert) refresh();
}

// -- Settings synchronisation runs

bool Hauptbruecke::_sync_settings(bool aus_login) {
  if (!_logged_in_fast()) return false;
  if (!aus_login && account_transition_in_progress()) return false;
  const auto st = _account_state();
  if (_ist_gast(st.get())) return false;
  const long long gen = abgleich_.gen + 1;
  const std::string key = _acct_key();
  const auto autoritaet = account::sync_consent::capture_authority(st.get());
  const std::string subjekt = _cloud_subjekt();
  std::vector<SyncBuendel> buendel;
  if (autoritaet && !subjekt.empty()) buendel = _build_sync_bundles(aus_login);
  if (!buendel.empty() &&
      (!account::sync_consent::authority_current(autoritaet) || _cloud_subjekt() != subjekt)) {
    buendel.clear();
  }
  auto abfrage = abgleich_.server_me ? abgleich_.server_me : std::function<Json()>([] { return account::server_me(); });
  const bool gestartet = im_hintergrund(
      "settings_sync", [abfrage, buendel = std::move(buendel), gen, key, autoritaet, subjekt,
                        grenzen = history::aktuelle_grenzen()](std::stop_token, const Zurueck& zurueck) {
        Json me;
        try {
          me = abfrage();
          if (!me.is_object()) me = Json{{"ok", false}};
        } catch (...) {
          me = Json{{"ok", false}};
        }
        Json daten = Json::object();
        Json belegt = Json::array();
        Json vorgemischt = Json::object();
        if (json_wert::wahr(me.value("ok", Json(false))) && autoritaet && !buendel.empty()) {
          std::tie(daten, belegt) = _daten_austauschen(buendel, subjekt, *autoritaet);
          vorgemischt = vormischen(buendel, daten, grenzen);
        }
        me["_sync_vorgemischt"] = std::move(vorgemischt);
        me["_sync"] = std::move(daten);
        me["_sync_belegt"] = std::move(belegt);
        me["gen"] = gen;
        me["acct_key_at_start"] = key;
        zurueck([me = std::move(me), autoritaet](Hauptbruecke& b) { Q_EMIT b._settingsSyncResult(me, autoritaet); });
      });
  // Its result is queued to this thread, so it cannot arrive before this.
  if (gestartet) abgleich_.gen = gen;
  return gestartet;
}

void Hauptbruecke::_apply_settings_sync(const Json& me_in,
                                        const std::optional<account::sync::SyncAuthority>& autoritaet) {
  // The answer carries the whole synced data: read in place, never copied.
  static const Json LEER = Json::object();
  const Json& me = me_in.is_object() ? me_in : LEER;
  const auto feld = [&me](const char* name) -> const Json& {
    const auto it = me.find(name);
    return it != me.end() ? *it : LEER;
  };
  if (sync::stempel(me.value("gen", Json(0))) != abgleich_.gen) return;
  if (json_wert::text_oder_leer(me.value("acct_key_at_start", Json(""))) != _acct_key()) return;
  if (!json_wert::wahr(me.value("ok", Json(false)))) {
    Q_EMIT settingsSyncFinished(false);
    return;
  }
  const Json stamp = me.value("settings_updated_at", Json(0));
  const Json kopie = me.value("settings", Json());
  const bool hat_kopie = kopie.is_object() && !kopie.empty();
  if (_settings_state() == ST_BOUND) {
    if (hat_kopie && sync::stempel(stamp) > sync::stempel(_cfg("settings_updated_at", 0))) {
      if (_apply_server_settings(kopie, stamp)) _apply_live_settings();
    } else {
      _push_current_settings();
    }
  } else {
    if (!hat_kopie) {
      // Only another account's values are reset: preferences never bound to
      // any account are this device's user's own and go to the account.
      const std::string besitzer = json_wert::text_oder_leer(_cfg("settings_account", ""));
      if (!besitzer.empty() && abgleich_.lokal_vorbereitet != _acct_key()) _reset_sync_settings_to_defaults();
      _set_prefs({{"settings_updated_at", jetzt_s()}, {"settings_account", _acct_key()}}, false);
      _push_current_settings();
    } else {
      _apply_server_settings(kopie, stamp, true);
    }
    abgleich_.lokal_vorbereitet.clear();
    _apply_live_settings();
  }
  if (autoritaet && account::sync_consent::authority_current(autoritaet)) {
    const Json& belegt = feld("_sync_belegt");
    _apply_data_sync(feld("_sync"), belegt.is_array() ? belegt : Json::array(), feld("_sync_vorgemischt"));
  }
  Q_EMIT settingsSyncFinished(true);
}

}  // namespace quorvel::fenster
