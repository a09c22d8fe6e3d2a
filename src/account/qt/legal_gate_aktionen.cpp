#include <QTimer>

#include <map>

#include "account/haken.h"
#include "account/konto_protokoll.h"
#include "account/legal_acceptance.h"
#include "account/qt/legal_gate.h"
#include "account/qt/legal_gate_intern.h"
#include "account/sync_consent.h"

// What the gate does when the user acts, and how each piece of its slow
// work runs and comes back.
namespace quorvel::account {

namespace la = legal_acceptance;

namespace legal_gate {
namespace {

const std::map<std::string, std::string>& ENGLISCH() {
  static const std::map<std::string, std::string> t = {
      {"Keine Verbindung zum Server.", "No connection to the server."},
      {"Keine aktive Anmeldung.", "You are not signed in."},
      {"Konto wurde gewechselt.", "The account changed."},
      {"Kontokennung konnte nicht geprüft werden.", "Your account could not be verified."},
      {"Rechtsstand des Kontos ist widersprüchlich.", "The legal status of this account is inconsistent."},
      {"Rechtsstand ist unvollständig.", "The legal status is incomplete."},
      {"Rechtsstand konnte nicht geladen werden.", "The legal status could not be loaded."},
      {"Bestätigung konnte lokal nicht gesichert werden.", "Your confirmation could not be saved on this device."},
      {"Bestätigung wurde nicht gespeichert.", "Your confirmation was not saved."},
      {"Ausschalten konnte lokal nicht gespeichert werden.", "Turning this off could not be saved on this device."},
      {"Cloud-Freigabe konnte nicht geprüft werden.", "Cloud sharing could not be checked."},
      {"Bitte zuerst die aktuellen Datenschutzhinweise bestätigen.", "Please confirm the current privacy notice first."},
      {"Ungültige Auswahl.", "Invalid choice."},
      {"Die neue Rechtsbestätigung ist auf dem Server noch nicht veröffentlicht. Es wurde keine Bestätigung "
       "gespeichert.",
       "The new confirmation is not available on the server yet. Nothing was saved."},
  };
  return t;
}

std::string aktuelles_subject_worker() { return la::subject_id(load_state_strict()); }

// Saves the two voluntary switches; the first error found, or empty.
std::string wahl_speichern(bool cloud, bool diagnostic, const std::string& subject, const std::string& language,
                           const std::optional<sync_consent::Auswahl>& choice) {
  std::string fehler;
  const auto d = haken::diagnose_wahl();
  const bool eigene_wahl = d.gewaehlt(nullptr) || haken::diagnostic_consent_allowed(nullptr);
  if (diagnostic && !eigene_wahl) {
    const auto r = d.update(true, subject);
    if (!r.ok) fehler = r.error.empty() ? text("Diagnosefreigabe wurde nicht bestätigt.", "Diagnostics were not confirmed.") : r.error;
  } else if (!diagnostic && (eigene_wahl || d.widerruf_offen(subject))) {
    (void)d.update(false, subject);
  }
  try {
    if (ist_gast(load_state_strict())) return fehler;
  } catch (...) {
  }
  if (sync_consent::available()) {
    if (cloud && sync_consent::allowed()) return fehler;
    const bool sync_war_an = sync_consent::allowed();
    const auto r = sync_consent::update(cloud, language, subject, choice);
    if (!r.unavailable && !r.ok && (cloud || sync_war_an) && fehler.empty()) {
      fehler = r.error.empty() ? text("Freigabe konnte nicht gespeichert werden.", "Your choice could not be saved.")
                               : r.error;
    }
  } else if (!cloud && sync_consent::abschaltbar()) {
    const auto r = sync_consent::update(false, language, subject);
    if (!r.ok && !r.pending && fehler.empty()) fehler = r.error;
  }
  return fehler;
}

}  // namespace

std::string text(std::string_view de, std::string_view en) { return la::_de_en(de, en); }

std::string uebersetzt(const std::string& meldung) {
  if (meldung.empty() || la::current_language() == "de") return meldung;
  const auto it = ENGLISCH().find(meldung);
  return it == ENGLISCH().end() ? meldung : it->second;
}

void protokoll(const std::string& text) noexcept { konto_protokoll::zeile(text); }

bool ist_gast(const std::optional<AccountState>& st) noexcept {
  try {
    return st && st->ist_gast();
  } catch (...) {
    return false;
  }
}

void wahl_nachholen(LegalGate::Geteilt& g) {
  std::optional<LegalGate::Nachholen> n;
  {
    const std::lock_guard lock(g.nachhol_lock);
    n.swap(g.nachholen);
  }
  if (!n || aktuelles_subject_worker() != n->subject) return;
  const std::string fehler = wahl_speichern(n->cloud, n->diagnostic, n->subject, n->language, sync_consent::choice_snapshot());
  if (fehler.empty() || n->rest <= 1) return;
  const std::lock_guard lock(g.nachhol_lock);
  if (!g.nachholen) {
    --n->rest;
    g.nachholen = std::move(n);
  }
}

}  // namespace legal_gate

void LegalGate::submit(bool terms, bool privacy, bool cloud) { submit(terms, privacy, cloud, false); }

void LegalGate::submit(bool terms, bool privacy, bool cloud, bool diagnostic) {
  if (busy_ || beendet_) return;
  const auto st = lies_konto(true);
  const bool aktuell = st && la::cached_accepted(&*st);
  if (!aktuell && !(terms && privacy)) {
    error_ = legal_gate::text("Bitte die Nutzungsbedingungen bestätigen und die Datenschutzhinweise zur Kenntnis nehmen.",
                              "Please accept the terms and acknowledge the privacy notice.");
    Q_EMIT changed();
    return;
  }
  const std::string subject = la::subject_id(st);
  const std::string language = la::current_language();
  const auto choice = sync_consent::choice_snapshot();
  const bool pflicht = !aktuell;
  std::weak_ptr<Geteilt> schwach = geteilt_;
  run(
      [=]() -> std::string {
        if (!la::cached_accepted()) {
          const auto [terms_version, privacy_version] = la::soll_fassung(subject);
          const la::Ergebnis r = la::accept(terms_version, privacy_version, language, subject);
          if (r.status != "accepted") {
            return !r.error.empty() ? r.error
                                    : legal_gate::text("Bestätigung konnte nicht gespeichert werden.",
                                                       "Your confirmation could not be saved.");
          }
        }
        if (legal_gate::aktuelles_subject_worker() != subject) {
          return legal_gate::text("Konto wurde gewechselt. Bitte neu bestätigen.",
                                  "The account changed. Please confirm again.");
        }
        const std::string fehler = legal_gate::wahl_speichern(cloud, diagnostic, subject, language, choice);
        if (!fehler.empty() && pflicht) {
          if (auto g = schwach.lock()) {
            const std::lock_guard lock(g->nachhol_lock);
            g->nachholen = Nachholen{subject, cloud, diagnostic, language, NACHHOL_VERSUCHE};
          }
          return {};
        }
        return fehler;
      },
      subject, true, false, false, false);
}

void LegalGate::importLegacyCloud() {
  if (busy_ || beendet_) return;
  const auto st = lies_konto();
  if (!st || !la::cached_accepted(&*st) || !sync_consent::legacy_archive_available(&*st)) return;
  const std::string subject = aktuelles_subject();
  const auto choice = sync_consent::choice_snapshot();
  const std::string language = la::current_language();
  run(
      [=]() -> std::string {
        const auto r = sync_consent::update(true, language, subject, choice, true);
        return r.ok ? std::string() : r.error;
      },
      subject, false, true, false, false);
}

void LegalGate::continueDevelopment() {
  if (busy_) return;
  if (!la::start_development_preview(aktuelles_subject())) {
    error_ = legal_gate::text("Lokaler Live-Test ist für diese Sitzung nicht verfügbar.",
                              "Local live test is not available for this session.");
    Q_EMIT changed();
    return;
  }
  manage_ = false;
  error_.clear();
  Q_EMIT changed();
}

void LegalGate::run(Arbeit work, const std::string& subject, bool close_after, bool sync_after, bool quiet,
                    bool check) {
  const std::uint64_t rid = ++run_id_;
  running_ = true;
  if (!quiet) {
    busy_ = true;
    error_.clear();
    error_from_check_ = false;
  }
  if (close_after) {
    const auto st = lies_konto();
    hold_mandatory_ = !(st && la::cached_accepted(&*st));
    holding_ = true;
  }
  Q_EMIT changed();
  laeufe_aufraeumen(false);
  auto lauf = std::make_shared<Lauf>();
  const Ergebnis vorlage{subject, {}, close_after, sync_after, rid, quiet, check};
  lauf->faden = std::thread([lauf, g = geteilt_, work = std::move(work), vorlage]() mutable {
    Ergebnis e = vorlage;
    try {
      e.error = work();
    } catch (...) {
      e.error = legal_gate::text("Bestätigung konnte nicht geprüft werden. Bitte erneut versuchen.",
                                 "Your confirmation could not be checked. Please try again.");
    }
    Geteilt::zum_gate(g, [e](LegalGate& gate) { gate.apply(e); });
    g.reset();
    const std::lock_guard lock(lauf->m);
    lauf->fertig = true;
    lauf->cv.notify_all();
  });
  laeufe_.push_back(std::move(lauf));
  watch_timer_->start(static_cast<int>(RUN_MAX_S * 1000));
}

void LegalGate::apply(const Ergebnis& e) {
  const bool sync_after = e.sync_after && e.error.empty();
  if (e.rid != run_id_) return;
  running_ = false;
  watch_timer_->stop();
  if (!e.quiet) busy_ = false;
  holding_ = false;
  const std::string current_subject = aktuelles_subject();
  if (current_subject == e.subject) {
    if (!e.subject.empty()) checked_subject_ = e.subject;
    const std::string error = legal_gate::uebersetzt(e.error);
    if (e.quiet) {
      if (!error.empty() && (error_.empty() || error_from_check_)) {
        error_ = error;
        error_from_check_ = true;
      } else if (error.empty() && error_from_check_) {
        error_.clear();
        error_from_check_ = false;
      }
    } else {
      error_ = error;
      error_from_check_ = !error.empty() && e.check;
      if (e.close_after) manage_ = !error.empty();
    }
  } else {
    last_check_.reset();
    manage_ = false;
    error_.clear();
    error_from_check_ = false;
    QTimer::singleShot(0, this, [this] { refresh(); });
  }
  Q_EMIT changed();
  if (nachpruefen_) {
    nachpruefen_ = false;
    QTimer::singleShot(0, this, [this] { check_now(true, 0.0); });
  }
  const auto st = lies_konto();
  const std::string enabled_subject = st && sync_consent::allowed(&*st) ? current_subject : std::string();
  if (enabled_subject == sync_subject_ && !(sync_after && current_subject == e.subject)) return;
  sync_subject_ = enabled_subject;
  if (!enabled_subject.empty()) Q_EMIT syncEnabled();
}

}  // namespace quorvel::account
