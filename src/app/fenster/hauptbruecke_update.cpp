// The bridge's side of updates: the signed policy as the display shows it,
// the update settings, the app update job's progress, the check and the
// installation display with its way back and its escape.
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>

#include "app/fenster/bruecke_werte.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/t_oder.h"
#include "core/branding.h"
#include "core/json_wert.h"
#include "core/text/utf8_text.h"
#include "platform/shell_open.h"
#include "ui/widgets/i18n.h"
#include "update/update_schonend.h"
#include "watch/qt/fadenwache.h"

namespace quorvel::fenster {
namespace {

using Json = nlohmann::ordered_json;

constexpr int FEHLER_ZEICHEN = 300;
constexpr std::size_t GRUND_ZEICHEN = 200;

void zeile(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

QString q(const std::string& s) { return QString::fromStdString(s); }

// Same keys with equal values, whatever their order.
bool gleich(const Json& a, const Json& b) {
  try {
    return nlohmann::json::parse(a.dump()) == nlohmann::json::parse(b.dump());
  } catch (...) {
    return a == b;
  }
}

Json ohne_richtlinie() { return Json{{"art", "keine"}}; }

QString erste_zeichen(const QString& text, int n) {
  const QList<uint> zeichen = text.toUcs4();
  if (zeichen.size() <= n) return text;
  const QList<uint> kopf = zeichen.first(n);
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(kopf.constData()), kopf.size());
}

}  // namespace

void Hauptbruecke::update_einrichten() {
  connect(this, &Hauptbruecke::_updatePolicyAngekommen, this, &Hauptbruecke::_on_update_policy);
  connect(this, &Hauptbruecke::_appUpdateInfoReceived, this, &Hauptbruecke::_apply_app_update_info);
  connect(this, &Hauptbruecke::_updateFound, this,
          [this](const QString& version, bool critical) { _on_update_found(version, critical); });
  connect(this, &Hauptbruecke::_updateLage, this, &Hauptbruecke::_on_update_lage);
  connect(this, &Hauptbruecke::_updateProgress, this, &Hauptbruecke::_on_update_progress);
  connect(this, &Hauptbruecke::_updatePhase, this,
          [this](const QString& phase, const QString& fehler) { _on_update_phase(phase, fehler); });
  connect(this, &Hauptbruecke::_updateNotes, this, &Hauptbruecke::_on_update_notes);
}

void Hauptbruecke::_im_ui(std::function<void(Hauptbruecke&)> aufruf) {
  if (QThread::currentThread() == thread()) {
    aufruf(*this);
    return;
  }
  briefkasten_->zustellen(std::move(aufruf));
}

std::string Hauptbruecke::_ui_sprache() const {
  try {
    return ui::i18n::current();
  } catch (...) {
    return {};
  }
}

// -- The controller's reports

void Hauptbruecke::notify_update(const QString& version, bool pflicht) {
  if (!fadenwache::im_gui_faden("Backend.notify_update", this, [this, version, pflicht] { notify_update(version, pflicht); }))
    return;
  // The controller has already decided the background fetch of this offer.
  upd_.vom_controller = true;
  Q_EMIT _updateFound(version, pflicht);
  upd_.vom_controller = false;
}

void Hauptbruecke::notify_update_lage(const QString& lage, const QString& grund) {
  if (!fadenwache::im_gui_faden("Backend.notify_update_lage", this, [this, lage, grund] { notify_update_lage(lage, grund); }))
    return;
  update_lage_ = {lage, q(std::string(text::utf8_prefix(grund.toStdString(), GRUND_ZEICHEN)))};
  Q_EMIT _updateLage(lage);
}

// -- Policy

void Hauptbruecke::set_update_policy(const Json& form) {
  Json kopie = form.is_object() && !form.empty() ? form : ohne_richtlinie();
  _im_ui([kopie = std::move(kopie)](Hauptbruecke& b) { Q_EMIT b._updatePolicyAngekommen(kopie); });
}

void Hauptbruecke::_on_update_policy(const Json& policy) {
  Json neu = _mit_ausweg(policy.is_object() && !policy.empty() ? policy : ohne_richtlinie());
  if (gleich(neu, update_policy_)) return;
  update_policy_ = std::move(neu);
  Q_EMIT updatePolicyChanged();
  Q_EMIT updateChanged();
}

Json Hauptbruecke::_mit_ausweg(const Json& policy) const {
  if (!policy.is_object() || upd_.escaped.isEmpty()) return policy;
  if (!json_wert::wahr(policy.value("sperren", Json(false)))) return policy;
  const QString ziel = q(json_wert::text_oder_leer(policy.value("ziel", Json(""))));
  if (upd_.escaped != ziel && upd_.escaped != upd_.version) return policy;
  Json kopie = policy;
  kopie["sperren"] = false;
  kopie["still_einspielen"] = false;
  kopie["offline_warnung"] = false;
  kopie["zeigen"] = true;
  kopie["spaeter_moeglich"] = false;
  kopie["ausweg"] = true;
  return kopie;
}

QVariantMap Hauptbruecke::_get_update_policy() const { return _als_qml(update_policy_).toMap(); }

bool Hauptbruecke::_update_gestoppt() const {
  if (!json_wert::wahr(update_policy_.value("unterdrueckt", Json(false)))) return false;
  const std::string ziel = json_wert::text_oder_leer(update_policy_.value("ziel", Json("")));
  std::string angeboten = upd_.version.toStdString();
  if (angeboten.empty() && updater_) {
    try {
      angeboten = updater_->available_version();
    } catch (...) {
    }
  }
  return !ziel.empty() && ziel == angeboten;
}

void Hauptbruecke::postponeUpdate() {
  if (json_wert::wahr(update_policy_.value("sperren", Json(false)))) return;
  if (!policy_spaeter_) return;
  try {
    policy_spaeter_();
  } catch (const std::exception& e) {
    zeile(std::string("[update] Aufschub nicht gespeichert: ") + e.what());
  }
}

// Runs on the interface thread like the postponement: both rewrite the same
// policy memory, and a worker would race the other's write.
void Hauptbruecke::updatePolicySeen(int tage) {
  if (json_wert::text_oder_leer(update_policy_.value("art", Json(""))) != "pflicht") return;
  if (json_wert::als_ganzzahl(update_policy_.value("vorwarnung", Json(0))).value_or(0) != tage) return;
  if (!policy_gesehen_) return;
  try {
    policy_gesehen_(tage);
  } catch (const std::exception& e) {
    zeile(std::string("[update] Vorwarnung nicht gemerkt: ") + e.what());
  }
}

void Hauptbruecke::openUpdateInstaller() {
  try {
    if (!platform::shell_open(branding::archiv_url())) zeile("[update] Versionsarchiv nicht geoeffnet: kein Browser gestartet");
  } catch (const std::exception& e) {
    zeile(std::string("[update] Versionsarchiv nicht geoeffnet: ") + e.what());
  }
}

void Hauptbruecke::set_updater(std::shared_ptr<update::Aktualisierer> updater) {
  if (!fadenwache::im_gui_faden("Backend.set_updater", this, [this, updater] { set_updater(updater); })) return;
  updater_ = std::move(updater);
}

// -- Settings

QString Hauptbruecke::_get_update_mode() const {
  const std::string modus = json_wert::text_oder_leer(_cfg("update_mode", "ask"));
  for (const char* m : UPDATE_MODES) {
    if (modus == m) return q(modus);
  }
  return QStringLiteral("ask");
}

QString Hauptbruecke::_get_update_laden() const {
  return q(update_schonend::modus_laden(json_wert::text_oder_leer(_cfg("update_laden", "auto"))));
}

qint64 Hauptbruecke::_get_update_pause_bis() const {
  const long long bis = json_wert::als_ganzzahl(_cfg("update_pause_bis", 0)).value_or(0);
  return update_schonend::pause_laeuft(static_cast<double>(bis)) ? bis : 0;
}

int Hauptbruecke::_get_update_akku_min() const {
  // A text holding a whole number counts as that number.
  const auto wert = json_wert::als_ganzzahl(_cfg("update_akku_min", update_schonend::AKKU_MIN_STANDARD));
  return update_schonend::akku_min(wert ? std::optional<double>(static_cast<double>(*wert)) : std::nullopt);
}

QString Hauptbruecke::_update_laden_grund() const {
  try {
    update_schonend::Vorbehalt vorbehalt;
    vorbehalt.pause_bis = json_wert::als_zahl(_cfg("update_pause_bis", 0)).value_or(0.0);
    vorbehalt.akku_min_pct = _get_update_akku_min();
    vorbehalt.kritisch = updater_ && updater_->last_critical.load();
    return q(update_schonend::warum_nicht_laden(_get_update_laden().toStdString(), update_schonend::stromlage(),
                                                vorbehalt));
  } catch (...) {
    return {};
  }
}

bool Hauptbruecke::_get_update_skipped() const {
  const std::string uebersprungen = json_wert::text_oder_leer(_cfg("update_skipped", ""));
  return !uebersprungen.empty() && q(uebersprungen) == upd_.version;
}

QVariantList Hauptbruecke::_get_update_notes() const {
  QVariantList liste;
  for (const QString& n : upd_.notes) liste.push_back(n);
  return liste;
}

qint64 Hauptbruecke::_get_update_checked() const { return upd_.checked; }

void Hauptbruecke::setUpdateMode(const QString& mode) {
  const QString modus = mode.trimmed();
  bool bekannt = false;
  for (const char* m : UPDATE_MODES) bekannt = bekannt || modus == QLatin1String(m);
  if (!bekannt) return;
  _set_prefs(Json{{"update_mode", modus.toStdString()}});
  if (modus == QLatin1String("auto") && upd_.available && updater_ && _update_laden_grund().isEmpty()) {
    try {
      updater_->download_quiet();
    } catch (...) {
      // The mode is stored all the same.
    }
  }
  Q_EMIT updateChanged();
}

void Hauptbruecke::setUpdateLaden(const QString& modus) {
  const std::string wert = modus.trimmed().toLower().toStdString();
  bool bekannt = false;
  for (const char* m : update_schonend::LADEN_MODI) bekannt = bekannt || wert == m;
  if (!bekannt) return;
  _set_prefs(Json{{"update_laden", wert}});
  Q_EMIT updateChanged();
}

void Hauptbruecke::pauseUpdates(const QVariant& stunden) {
  const Json wert = qml_json(stunden);
  if (wert.is_null()) return;
  const auto zahl = json_wert::als_zahl(wert);
  if (!zahl) return;
  _set_prefs(Json{{"update_pause_bis", update_schonend::pause_bis_berechnen(*zahl)}});
  Q_EMIT updateChanged();
}

void Hauptbruecke::setUpdateAkkuMin(const QVariant& prozent) {
  const Json wert = qml_json(prozent);
  const auto zahl = wert.is_null() ? std::nullopt : json_wert::als_ganzzahl(wert);
  if (!zahl) return;
  _set_prefs(Json{{"update_akku_min", update_schonend::akku_min(static_cast<double>(*zahl))}});
  Q_EMIT updateChanged();
}

void Hauptbruecke::skipUpdate() {
  if (upd_.version.isEmpty() || upd_.critical) return;
  _set_prefs(Json{{"update_skipped", upd_.version.toStdString()}});
  Q_EMIT updateChanged();
}

void Hauptbruecke::unskipUpdate() {
  _set_prefs(Json{{"update_skipped", ""}});
  Q_EMIT updateChanged();
}

// -- App update job

void Hauptbruecke::set_app_update(app_update::AppUpdate* job) {
  app_update_ = job;
  if (!job) return;
  // The job reports from its workers; the display changes only here.
  job->set_changed([kasten = briefkasten_](const Json& info) {
    kasten->zustellen([info](Hauptbruecke& b) { Q_EMIT b._appUpdateInfoReceived(info); });
  });
}

void Hauptbruecke::_apply_app_update_info(const Json& info) {
  app_update_info_ = info.is_object() ? info : Json::object();
  const auto zahl = [&](const char* key) -> qint64 {
    const auto it = app_update_info_.find(key);
    return it == app_update_info_.end() ? 0 : json_wert::als_ganzzahl(*it).value_or(0);
  };
  const auto schalter = [&](const char* key) { return json_wert::wahr(app_update_info_.value(key, Json(false))); };
  upd_.includes_pelko = schalter("includes_pelko");
  upd_.model_done = zahl("done");
  upd_.model_total = zahl("total");
  upd_.model_missing = zahl("missing");
  upd_.model_required = zahl("required");
  upd_.progress_known = schalter("progress_known");
  if (app_update_info_.contains("app_progress")) upd_.progress = static_cast<int>(zahl("app_progress"));
  upd_.applying = schalter("active");
  _on_update_phase(q(json_wert::text_oder_leer(app_update_info_.value("phase", Json("")))),
                   q(json_wert::text_oder_leer(app_update_info_.value("error", Json("")))));
}

bool Hauptbruecke::_get_update_includes_pelko() const {
  if (upd_.applying && upd_.includes_pelko) return true;
  return pelko_upgrade_info_.active_profile == "legacy" &&
         !json_wert::wahr(_cfg("asr_auto_upgrade_deferred", false)) && pelko_upgrade_info_.applicable;
}

qint64 Hauptbruecke::updateModelMissing() const {
  return upd_.model_missing != 0 ? upd_.model_missing : pelko_upgrade_info_.missing_bytes.value_or(0);
}

qint64 Hauptbruecke::updateModelRequired() const {
  return upd_.model_required != 0 ? upd_.model_required : pelko_upgrade_info_.required_bytes.value_or(0);
}

void Hauptbruecke::updateOverlayShown() {
  if (app_update_) app_update_->overlay_sichtbar();
}

void Hauptbruecke::set_update_stand(const UpdateStand& stand) {
  upd_.applying = stand.applying;
  upd_.phase = stand.phase;
  upd_.progress = stand.progress;
  upd_.model_total = stand.model_total;
  upd_.model_done = stand.model_done;
  Q_EMIT updateChanged();
}

// -- Check and installation

bool Hauptbruecke::_get_update_available() const {
  if (upd_.available && !_update_gestoppt()) return true;
  if (!app_update_) return false;
  try {
    return json_wert::text_oder_leer(app_update_->job().value("phase", Json(""))) == "error";
  } catch (...) {
    return false;
  }
}

QString Hauptbruecke::_get_update_version() const {
  if (!upd_.version.isEmpty() || !app_update_) return upd_.version;
  try {
    const Json job = app_update_->job();
    return job.is_object() ? q(json_wert::text_oder_leer(job.value("version", Json("")))) : QString();
  } catch (...) {
    return {};
  }
}

bool Hauptbruecke::_get_update_escape() const { return upd_.critical && upd_.fails >= UPDATE_FEHLER_BIS_AUSWEG; }

void Hauptbruecke::checkForUpdates() {
  if (!updater_) {
    upd_.check_state = QStringLiteral("unreachable");
    Q_EMIT updateChanged();
    return;
  }
  upd_.check_state = QStringLiteral("checking");
  Q_EMIT updateChanged();
  update::Aktualisierer* updater = updater_.get();
  auto gefunden = [kasten = briefkasten_, updater](const std::string& version) {
    const bool critical = updater->last_critical.load();
    kasten->zustellen([version, critical](Hauptbruecke& b) { Q_EMIT b._updateFound(q(version), critical); });
  };
  auto lage = [kasten = briefkasten_](const std::string& art, const std::string& grund) {
    if (!grund.empty()) zeile("[update] " + art + ": " + grund);
    kasten->zustellen([art](Hauptbruecke& b) { Q_EMIT b._updateLage(q(art)); });
  };
  try {
    updater_->check_async(std::move(gefunden), std::move(lage));
  } catch (...) {
    upd_.check_state = QStringLiteral("error");
    Q_EMIT updateChanged();
  }
}

void Hauptbruecke::_on_update_lage(const QString& art) {
  upd_.lage = art;
  if (art == QLatin1String("unerreichbar")) upd_.check_state = QStringLiteral("unreachable");
  if (art == QLatin1String("aktuell")) upd_.check_state = QStringLiteral("uptodate");
  upd_.checked = json_wert::als_ganzzahl(_cfg("update_last_check", 0)).value_or(0);
  if (upd_.checked == 0 && updater_) upd_.checked = updater_->last_checked();
  Q_EMIT updateChanged();
}

void Hauptbruecke::_on_update_found(const QString& version, bool critical) {
  const bool vom_controller = upd_.vom_controller;
  upd_.version = version;
  upd_.available = !version.isEmpty();
  // An escaped version never counts as mandatory again in this run.
  upd_.critical = !version.isEmpty() && critical && version != upd_.escaped;
  upd_.checked = updater_ ? updater_->last_checked() : 0;
  if (!version.isEmpty()) {
    upd_.check_state = QStringLiteral("available");
  } else if (upd_.lage == QLatin1String("aktuell")) {
    upd_.check_state = QStringLiteral("uptodate");
  } else if (upd_.lage == QLatin1String("unerreichbar")) {
    upd_.check_state = QStringLiteral("unreachable");
  }
  upd_.notes.clear();
  Q_EMIT updateChanged();
  if (version.isEmpty() || !updater_) return;

  // The offered version's sentences, whichever fetch ends last.
  std::shared_ptr<update::Aktualisierer> updater = updater_;
  const std::string v = version.toStdString();
  const std::string sprache = _ui_sprache();
  im_hintergrund("update_notes", [updater, v, sprache](std::stop_token, const Zurueck& zurueck) {
    std::vector<std::string> saetze;
    try {
      saetze = updater->release_notes(v, sprache);
    } catch (...) {
      saetze.clear();
    }
    QVariantList liste;
    for (const auto& s : saetze) liste.push_back(q(s));
    zurueck([liste](Hauptbruecke& b) { Q_EMIT b._updateNotes(liste); });
  });

  if (vom_controller) return;
  if (_get_update_mode() == QLatin1String("auto") && !_update_gestoppt() && _update_laden_grund().isEmpty()) {
    try {
      updater_->download_quiet();
    } catch (...) {
    }
  }
}

void Hauptbruecke::_on_update_progress(int pct) {
  upd_.progress = std::clamp(pct, 0, 100);
  upd_.progress_known = true;
  Q_EMIT updateChanged();
}

void Hauptbruecke::_on_update_phase(const QString& phase, const QString& fehler) {
  upd_.phase = phase;
  upd_.error = erste_zeichen(fehler, FEHLER_ZEICHEN);
  if (phase == QLatin1String("error")) {
    // The display stays up and shows the error until the user leaves it.
    upd_.applying = true;
    upd_.check_state = QStringLiteral("error");
    ++upd_.fails;
  }
  Q_EMIT updateChanged();
}

void Hauptbruecke::_on_update_notes(const QVariantList& notes) {
  upd_.notes.clear();
  for (const QVariant& n : notes) upd_.notes.push_back(n.toString());
  Q_EMIT updateChanged();
}

void Hauptbruecke::applyUpdate() {
  if (_update_gestoppt()) {
    zeile("[update] angebotene Fassung ist pausiert oder zurueckgezogen");
    Q_EMIT updateChanged();
    return;
  }
  const auto fehlgeschlagen = [] {
    return q(t_oder("update.failed.sub", "Das Update konnte nicht installiert werden."));
  };
  if (app_update_) {
    if (app_update_->start([kasten = briefkasten_] {
          kasten->zustellen([](Hauptbruecke& b) { Q_EMIT b.updateExitRequested(); });
        })) {
      return;
    }
    const Json info = app_update_->info();
    if (app_update_->running() || json_wert::text_oder_leer(info.value("phase", Json(""))) == "error") return;
    // Refused before the job showed anything: the display says so itself.
    const QString text = q(app_update_->text("update.failed.sub"));
    app_update_info_ = info.is_object() ? info : Json::object();
    app_update_info_["phase"] = "error";
    app_update_info_["error"] = text.toStdString();
    _on_update_phase(QStringLiteral("error"), text);
    return;
  }
  if (!updater_) return;
  upd_.applying = true;
  upd_.progress = 0;
  upd_.phase = QStringLiteral("download");
  upd_.error.clear();
  Q_EMIT updateChanged();

  // Whether the updater reported a failure itself before it answered.
  auto gemeldet = std::make_shared<std::atomic<bool>>(false);
  update::Aktualisierer::Rueckrufe r;
  r.on_error = [kasten = briefkasten_, gemeldet](const std::string& meldung) {
    gemeldet->store(true);
    kasten->zustellen([meldung](Hauptbruecke& b) { Q_EMIT b._updatePhase(QStringLiteral("error"), q(meldung)); });
  };
  r.on_phase = [kasten = briefkasten_](const std::string& phase) {
    kasten->zustellen([phase](Hauptbruecke& b) { Q_EMIT b._updatePhase(q(phase), QString()); });
  };
  r.on_progress = [kasten = briefkasten_](int prozent) {
    kasten->zustellen([prozent](Hauptbruecke& b) { Q_EMIT b._updateProgress(prozent); });
  };
  r.on_exit = [kasten = briefkasten_] {
    kasten->zustellen([](Hauptbruecke& b) { Q_EMIT b.updateExitRequested(); });
  };
  try {
    // Declined without a word of its own (nothing pending, another
    // installation under way): the display must not stay on "download".
    if (!updater_->apply_and_restart(r) && !gemeldet->load()) _on_update_phase(QStringLiteral("error"), fehlgeschlagen());
  } catch (const std::exception& e) {
    _on_update_phase(QStringLiteral("error"), q(e.what()));
  }
}

void Hauptbruecke::cancelUpdate() {
  if (upd_.phase != QLatin1String("error")) return;
  if (app_update_) app_update_->dismiss_error();
  app_update_info_ = Json::object();
  upd_.applying = false;
  upd_.phase.clear();
  upd_.error.clear();
  upd_.progress = 0;
  Q_EMIT updateChanged();
}

void Hauptbruecke::escapeCriticalUpdate() {
  if (!_get_update_escape()) return;
  // The page and the lifted lock go together.
  try {
    platform::shell_open(branding::archiv_url());
  } catch (...) {
  }
  upd_.escaped = upd_.version;
  upd_.critical = false;
  upd_.applying = false;
  upd_.phase.clear();
  upd_.error.clear();
  upd_.progress = 0;
  Json neu = _mit_ausweg(update_policy_);
  if (!gleich(neu, update_policy_)) {
    update_policy_ = std::move(neu);
    Q_EMIT updatePolicyChanged();
  }
  Q_EMIT criticalUpdateReleased(upd_.escaped);
  Q_EMIT updateChanged();
}

}  // namespace quorvel::fenster
