// The signed update policy on this device and the feed checks: the policy's
// evaluation gets its device facts from here, the update display's actions
// come back here, and the feed is checked at start and every hour.
#include "account/geraete_fingerabdruck.h"
#include "account/konto_stand.h"
#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/hauptfenster.h"
#include "app/verdrahtung/nachbarn.h"
#include "ui/widgets/i18n.h"
#include "update/richtlinie_auswertung.h"
#include "update/update_bericht.h"

namespace quorvel::controller {
namespace {

namespace ra = richtlinie_auswertung;

std::optional<Json> zwischengespeicherte_notiz() {
  const auto& holen = verdrahtung::nachbarn::alle().update.cached_payload;
  if (!holen) return std::nullopt;
  Json pay = holen();
  if (pay.is_null()) return std::nullopt;
  return pay;
}

}  // namespace

void Controller::updater_einrichten() {
  ra::Umfeld u;
  u.config = config_.get();
  // The updater in force at each step: tests hand in another one later.
  u.updater = [this] { return updater_.load(); };
  // The bridge hands the form over to its own thread.
  u.set_update_policy = [this](const Json& form) {
    if (fenster::Hauptbruecke* b = bruecke()) b->set_update_policy(form);
  };
  u.cached_payload = zwischengespeicherte_notiz;
  u.konto = [this]() -> std::optional<ra::Konto> {
    const auto stand = _konto_frisch();
    if (!stand) return std::nullopt;
    return ra::Konto{.angemeldet = account::is_logged_in(*stand), .gast = account::ist_gast(*stand)};
  };
  u.sprache = [] { return ui::i18n::current(); };
  u.fehlversuche = [this](const std::string& version) { return update_bericht::fehlversuche(*config_, version); };
  u.bericht_senden = [this](const ra::Bericht& b) { return _bericht_senden(b); };
  // Measured once per process, on the evaluation's worker.
  u.fingerprint = [] { return account::geraete_schutz::machine_fingerprint(); };
  u.interner_fehler = [](std::string_view bereich, std::exception_ptr fehler) { verdrahtung::log_internal(bereich, fehler); };
  set_richtlinie(std::make_shared<ra::Auswertung>(std::move(u)));

  _repariere_uebersprungene_version();
  updater_.store(bausteine_.updater ? bausteine_.updater(*config_) : nullptr);
  if (fenster::Hauptbruecke* b = bruecke()) b->set_updater(updater_.load());
  geschuetzt("update_richtlinie", [this] {
    if (const auto updater = updater_.load()) {
      updater->bericht = [bote = update_bote_](const std::string& ergebnis, const std::string& nach,
                                               const std::string& code) {
        bote->senden([&](Controller& c) { c._update_bericht(ergebnis, nach, code); });
      };
    }
    fenster::Hauptbruecke* b = bruecke();
    if (!b) return;
    // The postponement saves the settings and the pre-warning evaluates
    // again: both leave the interface thread.
    b->set_update_policy_spaeter([this] {
      nebenfaeden_.starten(
          [this](std::stop_token) {
            try {
              _richtlinie_spaeter();
            } catch (const std::exception& e) {
              update_zeile(std::string("[update] Aufschub nicht gespeichert: ") + e.what());
            }
          },
          "aufschub");
    });
    b->set_update_policy_gesehen([this](int tage) {
      nebenfaeden_.starten([this, tage](std::stop_token) { _richtlinie_vorwarnung_gesehen(tage); }, "vorwarnung");
    });
  });
  _update_pruefen();
}

void Controller::richtlinie_bruecke_verbinden(fenster::Hauptbruecke& b) {
  connect(&b, &fenster::Hauptbruecke::criticalUpdateReleased, this, &Controller::_on_critical_released);
}

void Controller::_update_pruefen() {
  if (bausteine_.livemodus && bausteine_.livemodus()) return;
  const auto updater = updater_.load();
  if (!updater) return;
  // The answers come on the updater's worker, possibly after this object
  // is gone: they go through the relay.
  const auto bote = update_bote_;
  updater->check_async(
      [bote](const std::string& version) {
        bote->senden([&](Controller& c) { Q_EMIT c.sig_update(QString::fromStdString(version)); });
      },
      [bote](const std::string& lage, const std::string& grund) {
        bote->senden([&](Controller& c) { c._merke_update_lage(lage, grund); });
      });
}

Json Controller::_richtlinie_auswerten(const Json& pay, std::optional<double> jetzt) noexcept {
  if (const auto r = richtlinie()) return r->auswerten(pay, jetzt);
  return Json{{"art", "keine"}};
}

void Controller::_repariere_uebersprungene_version() noexcept {
  if (const auto r = richtlinie()) r->repariere_uebersprungene_version();
}

void Controller::_on_critical_released(const QString& version) {
  const auto r = richtlinie();
  if (r) r->set_escaped(version.toStdString());
  // Dictation runs again at once; the new evaluation yields the escape.
  update_critical_pending_.store(false);
  lage_.paused.store(false);
  if (r) r->neu_auswerten();
}

void Controller::_richtlinie_vorwarnung_gesehen(const Json& tage) noexcept {
  if (const auto r = richtlinie()) r->vorwarnung_gesehen(tage);
}

void Controller::_richtlinie_spaeter() {
  if (const auto r = richtlinie()) r->spaeter();
}

}  // namespace quorvel::controller
