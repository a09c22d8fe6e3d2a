#include "app/fenster/hauptbruecke.h"

#include "ui/shell/update_uebergabe.h"

#include "core/text/utf8_text.h"

#include <QMetaObject>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "dictation/textrules/text_styles.h"
#include "account/account.h"
#include "account/konto_stand.h"
#include "app/fenster/bruecke_werte.h"
#include "app/fenster/t_oder.h"
#include "core/einstellungen.h"
#include "core/json_wert.h"
#include "models/perf_governor.h"
#include "ui/shell/engine_bestuecken.h"
#include "watch/qt/fadenwache.h"
#include "watch/verbrauch.h"

namespace quorvel::fenster {

void Hauptbruecke::set_perf_hint(const QString& text, const QVariant& patch) { set_perf_hint(text, qml_json(patch)); }



// The setters the controller's threads reach are carried to the interface
// thread by the thread guard.
void Hauptbruecke::set_engine_ready(bool bereit) {
  if (!fadenwache::im_gui_faden("Backend.set_engine_ready", this, [this, bereit] { set_engine_ready(bereit); })) return;
  if (bereit == engine_ready_) return;
  engine_ready_ = bereit;
  Q_EMIT diktierHinweisChanged();
  Q_EMIT onboardingChanged();
}

void Hauptbruecke::set_modell_fehler(const QString& meldung) {
  if (!fadenwache::im_gui_faden("Backend.set_modell_fehler", this, [this, meldung] { set_modell_fehler(meldung); })) {
    return;
  }
  if (meldung == modell_fehler_) return;
  modell_fehler_ = meldung;
  Q_EMIT diktierHinweisChanged();
}

void Hauptbruecke::setPttActive(bool an) {
  if (!fadenwache::im_gui_faden("Backend.setPttActive", this, [this, an] { setPttActive(an); })) return;
  if (an == ptt_active_) return;
  ptt_active_ = an;
  Q_EMIT pttActiveChanged();
}

double Hauptbruecke::monotonMs() const { return static_cast<double>(ui_qml::update_uebergabe::tick()); }

void Hauptbruecke::set_pelko_upgrade_info(const asr_upgrade::Status& info) {
  // The service reports from its own thread; its record is a copy. Always
  // queued, also on the interface thread, so that reports keep their order.
  briefkasten_->zustellen([info](Hauptbruecke& b) { Q_EMIT b._pelkoUpgradeInfoReceived(info); });
}

void Hauptbruecke::_apply_pelko_upgrade_info(const asr_upgrade::Status& info) {
  if (info == pelko_upgrade_info_) return;
  pelko_upgrade_info_ = info;
  Q_EMIT pelkoUpgradeChanged();
  // The update display reads the model's byte counts from it.
  Q_EMIT updateChanged();
}

void Hauptbruecke::set_pelko_upgrade(asr_upgrade::UpgradeService* dienst) {
  pelko_upgrade_dienst_ = dienst;
  if (dienst) set_pelko_upgrade_info(dienst->info());
}


void Hauptbruecke::setze_welcome_offen(bool offen) {
  if (offen == welcome_offen_) return;
  welcome_offen_ = offen;
  Q_EMIT welcomeOffenChanged();
}

void Hauptbruecke::zugang_oeffnen(bool anmelden) {
  if (anmelden) {
    Q_EMIT loginRequested();
  } else {
    Q_EMIT legalMaskRequested();
  }
}


namespace {

std::string konto_schluessel(const std::optional<std::string>& key) {
  if (key) return *key;
  try {
    return account::account_key(account::email(account::stand_laden()));
  } catch (const std::exception&) {
    return {};
  }
}

std::string einrichtungsgrund(const config::Config& cfg) {
  const auto grund = cfg.get("setup_grund", "");
  return grund.is_string() ? grund.get<std::string>() : std::string();
}

nlohmann::ordered_json eingerichtete_konten(const config::Config& cfg) {
  const auto liste = cfg.get("onboarded_accounts", nlohmann::ordered_json::array());
  return liste.is_array() ? liste : nlohmann::ordered_json::array();
}

}  // namespace

bool Hauptbruecke::_is_onboarded_here(std::optional<std::string> key) const {
  if (!config_) return true;
  if (!einrichtungsgrund(*config_).empty()) return false;
  const std::string konto = konto_schluessel(key);
  if (konto.empty()) return json_wert::wahr(config_->get("onboarded", true));
  const auto liste = eingerichtete_konten(*config_);
  return std::find(liste.begin(), liste.end(), konto) != liste.end();
}

void Hauptbruecke::_mark_onboarded_here(std::optional<std::string> key) {
  if (!config_) return;
  if (!einrichtungsgrund(*config_).empty()) config_->set("setup_grund", "");
  const std::string konto = konto_schluessel(key);
  if (konto.empty()) {
    config_->set("onboarded", true);
    return;
  }
  auto liste = eingerichtete_konten(*config_);
  if (std::find(liste.begin(), liste.end(), konto) != liste.end()) return;
  liste.push_back(konto);
  config_->set("onboarded_accounts", liste);
}


void Hauptbruecke::setStylePreset(const QString& key) {
  std::string stil = key.toStdString();
  if (!text_styles::angeboten(stil)) stil = "standard";
  if (preference_writer_) preference_writer_("style_preset", stil);
  else _set_prefs(nlohmann::ordered_json{{"style_preset", stil}});
  Q_EMIT stylesChanged();
}

void Hauptbruecke::set_login_gate_active(bool aktiv) {
  if (login_gate_active_ == aktiv) return;
  login_gate_active_ = aktiv;
  Q_EMIT loginGateActiveChanged();
}

void Hauptbruecke::set_account_transition(bool laeuft) {
  if (!laeuft) {
    end_account_transition();
  } else if (!account_transition_in_progress()) {
    begin_account_transition();
  }
}

bool Hauptbruecke::correction_offer_valid(const std::string& account_id, long long generation) const noexcept {
  try {
    if (generation != account_transition_generation() || account_transition_in_progress() || logout_in_progress()) {
      return false;
    }
    return !account_id.empty() && account::rescue_owner_key() == "account:" + account_id;
  } catch (...) {
    return false;
  }
}

void Hauptbruecke::set_account_transition(bool laeuft, long long generation) {
  transition_generation_.store(generation);
  transition_laeuft_.store(laeuft);
  Q_EMIT accountTransitionChanged(laeuft);
}

// -- Live pre-recognition state
void Hauptbruecke::meldeMitlaufStand() {
  try {
    if (!settings_reader_) return;
    const nlohmann::ordered_json daten = settings_reader_();
    const auto schalter = [&](const char* key, bool vorgabe) {
      const auto it = daten.find(key);
      return it == daten.end() || it->is_null() ? vorgabe : json_wert::wahr(*it);
    };
    const auto text = [&](const char* key) {
      const auto it = daten.find(key);
      return QString::fromStdString(it == daten.end() ? std::string() : json_wert::text_oder_leer(*it));
    };
    Q_EMIT mitlaufStandChanged(QVariantMap{{"mitlaufen", schalter("mitlaufen", perf_governor::MITLAUF_STANDARD)},
                                           {"mitlaufen_gedrosselt", schalter("mitlaufen_gedrosselt", false)},
                                           {"mitlauf_gedrosselt_grund", text("mitlauf_gedrosselt_grund")},
                                           {"mitlauf_wunsch", text("mitlauf_wunsch")}});
  } catch (...) {
    // An open page keeps what it shows.
  }
}

// Neighbour sources.
ui_qml::sitzung_steuerung::SitzungSteuerung* Hauptbruecke::sitzung_steuerung() const {
  return dynamic_cast<ui_qml::sitzung_steuerung::SitzungSteuerung*>(ui_qml::attribut(*this, "sitzung_steuerung"));
}

ui_qml::eingaenge_bruecke::EingaengeBruecke* Hauptbruecke::eingaenge_bruecke() const {
  return dynamic_cast<ui_qml::eingaenge_bruecke::EingaengeBruecke*>(ui_qml::attribut(*this, "eingaenge_bruecke"));
}

QString Hauptbruecke::loginEntryText() const {
  try {
    return QString::fromStdString(t_oder("login.submit_login", "Anmelden"));
  } catch (...) {
    return QStringLiteral("Anmelden");
  }
}

QString Hauptbruecke::satz(const QString& key) const {
  try {
    const std::string k = key.toStdString();
    return QString::fromStdString(t_oder(k, k));
  } catch (...) {
    return key;
  }
}

QVariantMap Hauptbruecke::diktierHinweis() const {
  QVariantMap seite;
  try {
    // A sentence names a shortcut as the user reads it, not as it is stored.
    const auto kuerzel = [this](const char* name) {
      const std::string gespeichert = config_ ? config::text_von(*config_, name) : std::string();
      const std::string anzeige = tastenText(QString::fromStdString(gespeichert)).toStdString();
      return anzeige.empty() ? gespeichert : anzeige;
    };
    seite[QStringLiteral("titel")] = QString::fromStdString(t_oder("main.page.title", "So diktieren Sie"));
    seite[QStringLiteral("kuerzel")] = QString::fromStdString(
        t_oder("main.page.how", "Halten Sie {ptt} gedrückt, sprechen Sie und lassen Sie los.",
               {{"ptt", kuerzel("ptt_key")}, {"toggle", kuerzel("toggle_key")}}));
    const bool laedt = status_ == QLatin1String("loading");
    // The set-up's ready flag also stands for "nothing left to wait for";
    // a recorded model failure outweighs it, so the page never calls a
    // missing model ready.
    if (!laedt && !modell_fehler_.isEmpty()) {
      // A failed load says why, with its code, instead of "not ready yet".
      seite[QStringLiteral("modell")] = QString::fromStdString(
          t_oder("main.page.model_failed", "Das Sprachmodell ist nicht bereit. {grund}",
                 {{"grund", modell_fehler_.toStdString()}}));
    } else {
      const char* modell = engine_ready_ ? "main.page.model_ready"
                           : laedt       ? "main.page.model_loading"
                                         : "main.page.model_missing";
      seite[QStringLiteral("modell")] = QString::fromStdString(t_oder(modell, modell));
    }
    bool angemeldet = false;
    if (angemeldet_abfrage_) angemeldet = angemeldet_abfrage_();
    // A sign-in this system cannot keep protected lasts for this run only:
    // the user is told so rather than finding the sign-in gone next time.
    const char* konto = !angemeldet                         ? "main.page.signed_out"
                        : account::anmeldung_nur_im_lauf() ? "main.page.signed_in_this_run"
                                                            : "main.page.signed_in";
    seite[QStringLiteral("konto")] = QString::fromStdString(t_oder(konto, konto));
  } catch (...) {
  }
  return seite;
}

}  // namespace quorvel::fenster
