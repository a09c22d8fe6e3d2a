// How the main bridge comes into being: its collaborators, its start values
// and every connection it makes for itself, in one order, and at the end
// the figures computed once and the calendar and duel timers started.
#include "app/fenster/hauptbruecke.h"

#include "core/aussehen.h"
#include "core/einstellungen.h"
#include "core/json_wert.h"
#include "dictation/guards/einmessung.h"
#include "models/asr_policy.h"

namespace quorvel::fenster {

namespace {

// The recogniser profile of a bridge without settings is that of empty ones.
struct LeereEinstellungen final : config::Quelle {
  nlohmann::ordered_json get(const std::string&, const nlohmann::ordered_json& vorgabe) const override {
    return vorgabe;
  }
};

std::string profil(const config::Config* cfg) {
  if (cfg) return asr_policy::profile(*cfg);
  return asr_policy::profile(LeereEinstellungen{});
}

}  // namespace

Hauptbruecke::Hauptbruecke(QObject* parent) : Hauptbruecke(Anfang{}, false, parent) {}

Hauptbruecke::Hauptbruecke(Anfang anfang, QObject* parent) : Hauptbruecke(std::move(anfang), true, parent) {}

Hauptbruecke::Hauptbruecke(Anfang anfang, bool starten, QObject* parent) : QObject(parent) {
  if (anfang.zeitgeber) zeitgeber_ = std::move(anfang.zeitgeber);
  // The microphone list: counted from 0, heard from now on, read afresh.
  mic_liste_rev_ = 0;
  _mikrofonliste_anmelden();
  // The recogniser upgrade's record starts empty; the onboarding download's
  // restart arrives from its worker.
  pelko_upgrade_dienst_ = nullptr;
  pelko_upgrade_info_ = asr_upgrade::Status{};
  connect(this, &Hauptbruecke::_pelkoUpgradeInfoReceived, this, &Hauptbruecke::_apply_pelko_upgrade_info);
  connect(this, &Hauptbruecke::_onbRestartReady, this, &Hauptbruecke::_apply_onb_restart);
  // The error notice service tells this bridge of each change.
  _fehlerhinweis_anmelden();
  transition_laeuft_.store(false);
  transition_generation_.store(0);
  abmeldung_laeuft_.store(false);
  config_ = anfang.config;
  try {
    pelko_upgrade_info_.active_profile = profil(config_);
  } catch (...) {
    pelko_upgrade_info_.active_profile.clear();
  }
  history_ = anfang.history;
  // A change of the guest rule reaches the pages.
  konto_hinweise_einrichten();
  // The rating of one dictation, invalidated by a sign-out and an account change.
  bewertung_einrichten();
  transition_generation_.store(0);
  token_provider_ = anfang.token_provider ? std::move(anfang.token_provider) : [] { return std::string(); };
  // The leaderboard period the settings hold, and the account the running
  // ranking values belong to.
  _lb_periode_lesen();
  konto_seite_.lb_konto_marke = _acct_key();
  einstellungen_.reduced_motion = json_wert::wahr(_cfg("reduced_motion", false));
  try {
    bewegung_.windows_aus = aussehen::windows_animationen_aus();
  } catch (...) {
    bewegung_.windows_aus = false;
  }
  lang_rev_ = 0;
  connect(this, &Hauptbruecke::accountChanged, this, &Hauptbruecke::zahlenHinweisChanged);
  // The rescue card and its preview follow the account.
  connect(this, &Hauptbruecke::rettungNeu, this, &Hauptbruecke::rettung_zeigen);
  transition_laeuft_.store(false);
  abgleich_.lokal_vorbereitet.clear();
  rettung_vorschau_einrichten();
  connect(this, &Hauptbruecke::accountChanged, this, &Hauptbruecke::battleHinweisChanged);
  // Updates, then the battle display's own values.
  update_einrichten();
  // The ranking and battle fetches' answers.
  connect(this, &Hauptbruecke::_lbFetched, this, &Hauptbruecke::_apply_leaderboard);
  connect(this, &Hauptbruecke::_battleFetched, this, &Hauptbruecke::_apply_battle);
  battle_anzeige_einrichten();
  connect(this, &Hauptbruecke::_battleSucheFertig, this, &Hauptbruecke::_apply_battle_suche);
  connect(this, &Hauptbruecke::_battleAktionFertig, this, &Hauptbruecke::_apply_battle_aktion);
  connect(this, &Hauptbruecke::_lbPageFetched, this, &Hauptbruecke::_apply_leaderboard_page);
  // The account workers' answers.
  connect(this, &Hauptbruecke::_devicesFetched, this, &Hauptbruecke::_apply_devices);
  connect(this, &Hauptbruecke::_loginResult, this, &Hauptbruecke::_apply_login_result);
  connect(this, &Hauptbruecke::_settingsSyncResult, this, &Hauptbruecke::_apply_settings_sync);
  abgleich_.gen = 0;
  // A settings run's end completes a waiting sign-in; the sign-out's worker
  // ends in one of two ways, a failed one closing the transition first.
  connect(this, &Hauptbruecke::settingsSyncFinished, this, &Hauptbruecke::_on_settings_sync_finished);
  connect(this, &Hauptbruecke::_logoutDone, this, &Hauptbruecke::_finish_logout);
  connect(this, &Hauptbruecke::_logoutFailed, this, &Hauptbruecke::_end_account_transition);
  connect(this, &Hauptbruecke::_logoutFailed, this, &Hauptbruecke::_logout_nicht_ausgefuehrt);
  connect(this, &Hauptbruecke::_twofaResult, this, &Hauptbruecke::_apply_twofa_result);
  connect(this, &Hauptbruecke::_kontoGeloescht, this, &Hauptbruecke::_apply_konto_geloescht);
  connect(this, &Hauptbruecke::_andereAbgemeldet, this, &Hauptbruecke::_apply_andere_abgemeldet);
  connect(this, &Hauptbruecke::_kontoExportiert, this, &Hauptbruecke::_apply_konto_export);
  // The onboarding download's progress and the measurement step's end.
  onb_download_einrichten();
  onb_optimierung_einrichten();
  // The second recogniser's provisioning steps.
  connect(this, &Hauptbruecke::_parakeetSchritt, this, &Hauptbruecke::_pk_uebernehmen);
  sprachwechsel_einrichten();
  // The sign-in gate, the avatar's upload and start sheet, and the support
  // mailbox with the diagnosis dialog's send state.
  _verbinde_anmeldeschranke();
  _verbinde_avatar();
  _verbinde_postfach();
  if (starten) {
    statistik_starten();
    duell_starten();
  }
}

void Hauptbruecke::_lb_periode_lesen() {
  if (!config_) return;
  auto& f = lb_seite_;
  f.seite.periode = lb_seite::periode_gueltig(json_wert::text_oder_leer(_cfg("lb_period", "woche")));
  f.seite.rows_periode = f.seite.periode;
  f.periode_gelesen = true;
}

void Hauptbruecke::_probe_verbinden() {
  if (verbunden_.probe) return;
  connect(this, &Hauptbruecke::_probeFertig, this, &Hauptbruecke::_mikro_probe_fertig);
  connect(this, &Hauptbruecke::_probeTakt, this, &Hauptbruecke::_mikro_probe_takt);
  verbunden_.probe = true;
}

void Hauptbruecke::_schritt_verbinden() {
  if (verbunden_.schritt) return;
  connect(this, &Hauptbruecke::_schrittFertig, this, &Hauptbruecke::_mikro_schritt_fertig);
  verbunden_.schritt = true;
}

void Hauptbruecke::_mikro_live_verbinden() {
  if (verbunden_.mikro_live) return;
  connect(this, &Hauptbruecke::_mikroLiveTakt, this, &Hauptbruecke::_mikro_live_takt);
  verbunden_.mikro_live = true;
}

void Hauptbruecke::_mess_verbinden() {
  if (verbunden_.mess) return;
  connect(this, &Hauptbruecke::_einmessFertig, this, &Hauptbruecke::_einmess_fertig);
  verbunden_.mess = true;
}

void Hauptbruecke::_diagnostic_verbinden() {
  if (verbunden_.diagnostic) return;
  connect(this, &Hauptbruecke::_diagnosticConsentFinished, this, &Hauptbruecke::_diagnosticConsentApply);
  verbunden_.diagnostic = true;
}

}  // namespace quorvel::fenster
