// Voice-chat mute while dictating: Discord's own push-to-mute key is held by
// a worker before the microphone opens, checked while the recording runs and
// released at its end, with retries when the release fails. Whatever goes
// wrong, the dictation records anyway and the user is told at one place.
#include <QThread>

#include <chrono>

#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/verdrahtung/nachbarn.h"
#include "app/verdrahtung/zeitgeber.h"
#include "app/fenster/hauptfenster.h"
#include "core/json_wert.h"
#include "core/meldungen.h"
#include "discord/discord_einrichtung.h"
#include "discord/discord_recording.h"
#include "discord/profil/manager.h"
#include "discord/qt/discord_setup.h"
#include "records/diktat_journal/journal.h"
#include "watch/fehlerhinweis.h"

namespace quorvel::controller {
namespace {

using discord_pushmute::PushMuteError;

std::string t(const std::string& key, const verdrahtung::nachbarn::Texte& werte = {}) {
  return verdrahtung::nachbarn::alle().oberflaeche.t(key, werte);
}

// A failure's reason for the report point: the guard's own reason key, else
// the fingerprint of the logged failure, never its message.
std::string grund_von(std::exception_ptr fehler, std::string_view kontext) {
  try {
    std::rethrow_exception(fehler);
  } catch (const PushMuteError& e) {
    return e.what();
  } catch (...) {
    return "Fehler " + verdrahtung::log_internal(kontext, std::current_exception());
  }
}

// While the settings page sets Discord up, its dialog is open or its set-up
// service works: the key is not held then. Asked on the interface thread.
bool einrichtung_laeuft(fenster::Hauptfenster* fenster) noexcept {
  try {
    quorvel::fenster::Hauptbruecke* b = fenster ? fenster->backend() : nullptr;
    if (!b) return false;
    if (b->discord_setup_open()) return true;
    for (const auto* d : b->findChildren<discord_einrichtung::DiscordSetup*>(Qt::FindDirectChildrenOnly)) {
      if (d->is_busy()) return true;
    }
  } catch (...) {
  }
  return false;
}

std::string letzter_abschnitt(const std::string& key) {
  const auto punkt = key.rfind('.');
  return punkt == std::string::npos ? key : key.substr(punkt + 1);
}

}  // namespace

bool Controller::discord_setup_busy() const noexcept {
  if (QThread::currentThread() == thread()) discord_setup_busy_ = einrichtung_laeuft(window_.get());
  return discord_setup_busy_.load();
}

void Controller::discord_vor_eingabe(bool erneuern) const {
  auto erneuerung = discord_erneuerung_;
  discord_recording::before_input(discord_recording::Eingabelage{
      .cancelled = lage_.discord_cancelled.load(),
      .shutdown = discord_shutdown_.load(),
      .automute = json_wert::wahr(config_->get("discord_automute", false)),
      .ptt_key = json_wert::text_oder_leer(config_->get("ptt_key", "")),
      .toggle_key = json_wert::text_oder_leer(config_->get("toggle_key", "")),
      .setup_busy = discord_setup_busy(),
      // A key Windows delivered is no proof Discord is silent: the set-up's proof is.
      .nachweis = [this] { return discord_einrichtung::load_evidence(config_->kopie()); },
      .migrieren = [this] { discord_einrichtung::migrate_evidence(config_->kopie()); },
      .erneuern = [erneuerung] { return erneuerung && erneuerung->renew_briefly(); },
  }, erneuern);
}

void Controller::_discord_schutz_starten() {
  if (lage_.discord_pending || discord_shutdown_) return;
  lage_.discord_pending = true;
  lage_.discord_cancelled = false;
  const long long generation = ++discord_generation_;
  auto schutz = discord_schutz_;
  const bool einrichtung = discord_setup_busy();
  if (!discord_erneuerung_) {
    // The renewal reads the settings as they are when it runs.
    discord_erneuerung_ = std::make_shared<discord_recording::Erneuerung>(
        [this] { return discord_einrichtung::renew_evidence(config_->kopie()); },
        [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); });
  }
  const bool gestartet = nebenfaeden_.starten(
      [this, generation, schutz, einrichtung](std::stop_token) {
        std::string fehler;
        try {
          if (einrichtung) throw PushMuteError("discord.setup.error.busy");
          discord_vor_eingabe(true);
          schutz->beginnen();
          if (lage_.discord_cancelled || discord_shutdown_) schutz->beenden();
        } catch (...) {
          fehler = grund_von(std::current_exception(), "discord_schutz_start");
        }
        Q_EMIT sig_gui([this, generation, fehler] { _discord_schutz_bereit(generation, fehler); });
      },
      "discord-start");
  if (!gestartet) _discord_schutz_bereit(generation, "discord.setup.error.test");
}

void Controller::_discord_schutz_bereit(long long generation, const std::string& fehler_start) {
  if (generation != discord_generation_) return;
  lage_.discord_pending = false;
  const bool zurueckgezogen = lage_.discord_cancelled || discord_shutdown_ || lage_.paused || lage_.busy ||
                              capture_ || lage_.diktat_schliesst || !(ui_ready_ || onb_test_pill_) ||
                              (discord_quelle_ == "ptt" && !lage_.discord_ptt_held);
  std::string fehler = fehler_start;
  if (fehler.empty() && !zurueckgezogen) {
    try {
      discord_vor_eingabe();
      discord_schutz_->kontrollieren();
    } catch (...) {
      fehler = grund_von(std::current_exception(), "discord_schutz_start");
    }
  }
  if (!fehler.empty() || zurueckgezogen) {
    try {
      discord_schutz_->beenden();
    } catch (...) {
      verdrahtung::log_internal("discord_schutz_ende", std::current_exception());
      discord_release_failed_ = true;
      _discord_freigabe_planen();
    }
    if (!fehler.empty() && !zurueckgezogen) {
      _ohne_discord_schutz_aufnehmen();
      _discord_nicht_stumm_melden(fehler);
    } else {
      set_ptt_active_hint(false);
    }
    return;
  }
  discord_armed_ = true;
  discord_pruef_timer_->start();
  try {
    bausteine_.aufnahme.start_recording(*this);
  } catch (...) {
    const auto fehler_start_aufnahme = std::current_exception();
    discord_aufnahme_aufraeumen();
    _discord_schutz_beenden();
    verdrahtung::log_internal("discord_aufnahme_start", fehler_start_aufnahme);
    _ohne_discord_schutz_aufnehmen();
    return;
  }
  if (!recorder_.load()) {
    _discord_schutz_beenden();
    set_ptt_active_hint(false);
    return;
  }
  if (discord_quelle_ == "ptt") set_ptt_active_hint(true);
}

// A recording start that failed half-way leaves no recorder and no archive.
void Controller::discord_aufnahme_aufraeumen() noexcept {
  if (auto rec = recorder_.load()) {
    try {
      audio::TakeTon ton = rec->stop();
      if (ton.archiv) {
        ton.archiv->close();
        if (auto ordner = rec->archiv_prefix_freigeben()) diktat_journal::JOURNAL()._weg(*ordner);
      }
    } catch (...) {
    }
  }
  recorder_.store(nullptr);
}

void Controller::_discord_pruefen() {
  _discord_settings_changed();
  if (!discord_armed_ || discord_check_laeuft_) return;
  discord_check_laeuft_ = true;
  const long long generation = discord_generation_;
  auto schutz = discord_schutz_;
  const bool gestartet = nebenfaeden_.starten(
      [this, generation, schutz](std::stop_token) {
        std::string fehler;
        try {
          schutz->kontrollieren();
        } catch (...) {
          fehler = grund_von(std::current_exception(), "discord_schutz_pruefen");
          if (schutz->nachfuehren()) fehler.clear();
        }
        Q_EMIT sig_gui([this, generation, fehler] { _discord_pruefung_fertig(generation, fehler); });
      },
      "discord-pruefen");
  if (!gestartet) _discord_pruefung_fertig(generation, "discord.setup.error.test");
}

void Controller::_discord_pruefung_fertig(long long generation, const std::string& fehler) {
  discord_check_laeuft_ = false;
  if (generation != discord_generation_ || fehler.empty() || !discord_armed_) return;
  if (!recorder_.load()) {
    _discord_schutz_beenden();
    return;
  }
  // The key stays held and the recording goes on; one report per dictation.
  if (discord_gemeldet_gen_ == generation) return;
  discord_gemeldet_gen_ = generation;
  verdrahtung::log_zeile("discord", "Stummschaltung unsicher (" + fehler + "), Diktat laeuft weiter");
  _discord_nicht_stumm_melden("unterbrochen");
}

void Controller::_discord_schutz_beenden() {
  if (!discord_armed_) return;
  discord_armed_ = false;
  // A check result still on its way is dropped.
  ++discord_generation_;
  discord_pruef_timer_->stop();
  try {
    discord_schutz_->beenden();
    discord_release_failed_ = false;
  } catch (...) {
    verdrahtung::log_internal("discord_schutz_ende", std::current_exception());
    discord_release_failed_ = true;
    _discord_freigabe_planen();
  }
}

void Controller::_discord_freigabe_planen() {
  discord_freigabe_versuche_ = 0;
  discord_freigabe_langsam_->stop();
  if (!discord_freigabe_timer_->aktiv()) discord_freigabe_timer_->start();
}

void Controller::discord_freigabe_stoppen() {
  discord_freigabe_timer_->stop();
  discord_freigabe_langsam_->stop();
}

void Controller::_discord_freigabe_nochmal() {
  // A new recording has taken the held key over; its own end releases it.
  if (!discord_release_failed_ || discord_armed_) {
    discord_freigabe_stoppen();
    return;
  }
  try {
    discord_schutz_->beenden();
    discord_release_failed_ = false;
    discord_freigabe_stoppen();
    verdrahtung::log_zeile("discord", "Discord-Taste nachtraeglich losgelassen");
    return;
  } catch (...) {
    if (++discord_freigabe_versuche_ == 1) verdrahtung::log_internal("discord_freigabe_nochmal", std::current_exception());
  }
  bool gehalten = true;
  try {
    gehalten = discord_schutz_->held();
  } catch (...) {
  }
  if (gehalten) {
    if (discord_freigabe_versuche_ == 1) _discord_nicht_stumm_melden("noch_stumm");
    if (discord_freigabe_versuche_ == DISCORD_FREIGABE_SCHNELL) {
      discord_freigabe_timer_->stop();
      discord_freigabe_langsam_->start();
      _discord_nicht_stumm_melden("bleibt_stumm");
    }
    return;
  }
  // The key is up; only the journal's clean-up fails, so Discord hears
  // nothing and no notice is due.
  if (discord_freigabe_versuche_ >= 3) {
    discord_freigabe_stoppen();
    verdrahtung::log_zeile("discord", "Discord-Taste ist los, nur das Journal blieb liegen");
  }
}

void Controller::_ohne_discord_schutz_aufnehmen() {
  discord_ohne_schutz_ = true;
  try {
    bausteine_.aufnahme.start_recording(*this);
  } catch (...) {
    const auto fehler = std::current_exception();
    discord_aufnahme_aufraeumen();
    const std::string kennung = verdrahtung::log_internal("discord_ohne_schutz_start", fehler);
    Q_EMIT sig_error(QString::fromStdString(t("main.mic.none", {{"err", "Fehler " + kennung}})));
  }
  discord_ohne_schutz_ = false;
  set_ptt_active_hint(discord_quelle_ == "ptt" && recorder_.load() != nullptr);
}

void Controller::_discord_nicht_stumm_melden(const std::string& grund) {
  try {
    const std::string key = discord_recording::hint_key(grund);
    if (key.empty()) return;
    const bool erstmals = discord_hinweise_.insert(key).second;
    const std::string text = discord_recording::hint_text(grund, [](const std::string& k) { return t(k); });
    verdrahtung::log_zeile("discord", "Hinweis " + key + " (" + grund + "), erstmals=" + (erstmals ? "True" : "False") +
                             ", Diktat laeuft: " + text);
    if (erstmals) fehlerhinweis::zeigen("", text, true, "discord:" + letzter_abschnitt(key), key);
    // Into the message log only; no balloon, no red line.
    banner(text, BannerArt{.dauerhaft = false, .quelle = "discord", .stufe = std::string(meldungen::LEISE)});
  } catch (...) {
    verdrahtung::log_internal("discord_hinweis", std::current_exception());
  }
}

bool Controller::_discord_start_blocked() noexcept {
  if (!discord_release_failed_) return false;
  try {
    discord_schutz_->beenden();
    discord_release_failed_ = false;
  } catch (...) {
    // The key may still be down: the retries go on until the new
    // dictation's own protection takes it over.
  }
  return false;
}

void Controller::discord_beim_beenden() noexcept {
  const auto nicht_stumm = [this](const std::string& grund) { _discord_nicht_stumm_melden(grund); };
  try {
    discord_shutdown_ = true;
    lage_.discord_cancelled = true;
    if (discord_armed_) {
      if (auto rec = recorder_.exchange(nullptr)) {
        try {
          rec->stop();
        } catch (...) {
        }
      }
      _discord_schutz_beenden();
    } else if (discord_release_failed_) {
      try {
        discord_schutz_->beenden();
        discord_release_failed_ = false;
      } catch (...) {
        discord_recording::melden(nicht_stumm, "bleibt_stumm");
      }
    }
    discord_freigabe_stoppen();
    // A renewal still reading Discord's profile, and a Discord start waiting
    // for its storage, end with the program.
    discord_erneuerung_.reset();
    discord::profil::spaetstart_beenden();
  } catch (...) {
    verdrahtung::log_internal("discord_beenden", std::current_exception());
  }
  // The settings page's set-up service ends with the program.
  try {
    if (fenster::Hauptbruecke* b = window_ ? window_->backend() : nullptr) (void)b->shutdownDiscordSetup();
  } catch (...) {
    discord_recording::melden(nicht_stumm, "noch_stumm");
  }
}

void Controller::_discord_settings_changed() {
  const bool vorher = discord_config_enabled_;
  discord_config_enabled_ = json_wert::wahr(config_->get("discord_automute", false));
  if (discord_config_enabled_) return;
  lage_.discord_cancelled = true;
  _discord_schutz_beenden();
  if (!vorher) return;
  // Switched off: the set-up page's service lets go of its key as well.
  try {
    if (fenster::Hauptbruecke* b = window_ ? window_->backend() : nullptr) (void)b->shutdownDiscordSetup();
  } catch (...) {
    discord_recording::melden([this](const std::string& grund) { _discord_nicht_stumm_melden(grund); }, "noch_stumm");
  }
}

}  // namespace quorvel::controller
