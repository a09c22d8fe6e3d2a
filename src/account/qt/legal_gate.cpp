#include "account/qt/legal_gate.h"

#include <QTimer>

#include <chrono>
#include <cmath>

#include "account/haken.h"
#include "account/legal_acceptance.h"
#include "account/qt/legal_gate_intern.h"
#include "account/rechtsstand_sperre.h"
#include "account/sync_consent.h"
#include "account/zustand_intern.h"
#include "platform/clock.h"
#include "platform/file_identity.h"

namespace quorvel::account {
namespace {

namespace la = legal_acceptance;

class QtZeitgeber final : public GateTimer {
 public:
  QtZeitgeber(QObject* gate, bool wiederholt, std::function<void()> bei_ablauf) : timer_(gate) {
    timer_.setSingleShot(!wiederholt);
    QObject::connect(&timer_, &QTimer::timeout, gate, std::move(bei_ablauf));
  }
  void start(int ms) override { timer_.start(ms); }
  void stop() override { timer_.stop(); }

 private:
  QTimer timer_;
};

int ms(double s) { return static_cast<int>(std::lround(s * 1000)); }

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

LegalGate::LegalGate(QObject* parent, GateUmgebung umgebung)
    : QObject(parent), uhr_(umgebung.uhr ? umgebung.uhr : platform::system_clock()),
      geteilt_(std::make_shared<Geteilt>()) {
  geteilt_->kontext = new QObject();
  geteilt_->gate = this;
  auto timer = umgebung.timer ? umgebung.timer : [](QObject* gate, bool wiederholt, std::function<void()> fn) {
    return std::unique_ptr<GateTimer>(new QtZeitgeber(gate, wiederholt, std::move(fn)));
  };
  pending_timer_ = timer(this, false, [this] { Q_EMIT changed(); });
  watch_timer_ = timer(this, false, [this] { watchdog(run_id_); });
  timer_ = timer(this, true, [this] { refresh(); });
  timer_->start(ms(PRUEF_TAKT_S));
  std::weak_ptr<Geteilt> schwach = geteilt_;
  // Called on the refused path's thread: it only hands the news over.
  hoerer_ = rechtsstand_sperre::bei_meldung([schwach] {
    if (auto g = schwach.lock()) Geteilt::zum_gate(g, [](LegalGate& gate) { gate.server_verlangt_annahme(); });
  });
  QTimer::singleShot(0, this, [this] { refresh(); });
}

LegalGate::~LegalGate() { shutdown(); }

double LegalGate::jetzt() const { return uhr_->seconds(); }

std::optional<AccountState> LegalGate::lies_konto(bool frisch) {
  std::optional<std::tuple<std::string, std::int64_t, std::int64_t, std::uint64_t>> stempel;
  try {
    const auto pfad = intern::state_path();
    std::error_code fehler;
    if (const auto id = platform::file_identity(pfad, fehler)) {
      stempel.emplace(pfad.string(), id->mtime_ns, id->size, id->inode);
    }
  } catch (...) {
  }
  if (!frisch && stempel && stempel == konto_stempel_ && last_good_) return last_good_;
  // A worker writing the file holds the state lock across its flush to
  // disk: the interface does not wait for it and keeps the state it has.
  std::unique_lock lock(intern::state_lock(), std::try_to_lock);
  if (!lock.owns_lock() && last_good_) return last_good_;
  auto st = load_state_strict();
  if (!st) return last_good_;
  last_good_ = st;
  konto_stempel_ = stempel;
  return st;
}

std::string LegalGate::aktuelles_subject() { return la::subject_id(lies_konto(true)); }

QVariantMap LegalGate::state() {
  const auto st = lies_konto();
  const AccountState* p = st ? &*st : nullptr;
  const bool angemeldet = st && st->is_logged_in();
  const bool accepted = p && la::cached_accepted(p);
  const std::string language = la::current_language();
  const std::string subject = la::subject_id(st);
  const auto [terms_url, privacy_url] = la::urls(language, subject);
  const bool needed = angemeldet && !la::local_access_allowed(p);
  const bool pending = needed && !holding_ && waiting_for_server(subject);
  const bool visible = angemeldet && ((needed && !pending) || manage_ || holding_);
  const bool mandatory = !accepted || (holding_ && hold_mandatory_);
  const auto diagnose = haken::diagnose_wahl();
  QVariantMap m;
  m["visible"] = visible;
  m["gast"] = legal_gate::ist_gast(st);
  m["pending"] = pending;
  m["mandatory"] = mandatory;
  m["busy"] = busy_;
  m["developmentPreview"] = la::development_preview_available();
  m["syncAllowed"] = p && sync_consent::allowed(p);
  m["syncAvailable"] = p && sync_consent::available(p);
  m["syncLegacyOn"] = p && sync_consent::abschaltbar(p);
  m["legacyArchiveAvailable"] = p && sync_consent::legacy_archive_available(p);
  bool diagnose_an = false;
  try {
    diagnose_an = p && diagnose.gewaehlt(p);
  } catch (...) {
  }
  m["diagnosticAllowed"] = diagnose_an;
  m["subject"] = q(subject);
  m["error"] = q(error_);
  m["language"] = q(language);
  m["termsUrl"] = q(terms_url);
  m["privacyUrl"] = q(privacy_url);
  m["microsoftText"] = q(la::microsoft_protection_text(language));
  m["microsoftHash"] = q(la::microsoft_protection_hash(language));
  m["microsoftVersion"] = q(la::MICROSOFT_PROTECTION_VERSION);
  m["version"] = q(la::soll_fassung(subject).first);
  m["syncNotice"] = q(language == "de" ? sync_consent::NOTICE_DE : sync_consent::NOTICE_EN);
  return m;
}

bool LegalGate::waiting_for_server(const std::string& subject) {
  if (!subject.empty() && checked_subject_ == subject) return false;
  if (pending_subject_ != subject || !pending_since_) {
    pending_subject_ = subject;
    pending_since_ = jetzt();
    pending_timer_->start(ms(PENDING_MAX_S) + 50);
  }
  return jetzt() - *pending_since_ < PENDING_MAX_S;
}

void LegalGate::manage() {
  manage_ = true;
  error_.clear();
  error_from_check_ = false;
  Q_EMIT changed();
  refresh();
}

void LegalGate::close() {
  const auto st = lies_konto();
  if (!st || !la::cached_accepted(&*st) || busy_) return;
  manage_ = false;
  Q_EMIT changed();
}

void LegalGate::refresh() { check_now(true, REFRESH_ABSTAND_S); }
void LegalGate::retry() { check_now(false, 0.0); }
void LegalGate::nachAnmeldung() { check_now(true, 0.0, true); }
void LegalGate::recheck() { check_now(true, RECHECK_MIN_S); }

void LegalGate::check_now(bool quiet, double min_gap, bool frisch) {
  if (beendet_) return;
  const auto st = lies_konto(frisch);
  const std::string subject = la::subject_id(st);
  if (subject != subject_) {
    la::stop_development_preview();
    subject_ = subject;
    manage_ = false;
    error_.clear();
    error_from_check_ = false;
    last_check_.reset();
    checked_subject_.reset();
    pending_since_.reset();
    Q_EMIT changed();
  }
  if (!st || !st->is_logged_in() || busy_ || running_ || (last_check_ && jetzt() - *last_check_ < min_gap)) {
    Q_EMIT changed();
    return;
  }
  last_check_ = jetzt();
  const bool gast = legal_gate::ist_gast(st);
  std::weak_ptr<Geteilt> schwach = geteilt_;
  run(
      [subject, gast, schwach]() -> std::string {
        const la::Ergebnis ergebnis = la::status();
        if (auto g = schwach.lock()) {
          Geteilt::zum_gate(g, [subject](LegalGate& gate) { gate.status_da(subject); });
        }
        haken::diagnose_wahl().refresh();
        sync_consent::Ergebnis consent;
        consent.ok = true;
        if (!gast) consent = sync_consent::refresh();
        if (ergebnis.status == "accepted") {
          if (auto g = schwach.lock()) legal_gate::wahl_nachholen(*g);
          return consent.ok || consent.netz ? std::string() : consent.error;
        }
        return ergebnis.error;
      },
      subject, false, false, quiet, true);
}

void LegalGate::status_da(const std::string& subject) {
  if (subject.empty() || beendet_) return;
  if (la::subject_id(lies_konto(true)) != subject) return;
  if (checked_subject_ != subject) {
    checked_subject_ = subject;
    Q_EMIT changed();
  }
  if (!nachpruefen_) maske_nach_ablehnung_oeffnen();
}

void LegalGate::server_verlangt_annahme() {
  legal_gate::protokoll("rechtsstand: Server verlangt die Annahme (403), Maske fragt sofort nach");
  nach_ablehnung_ = true;
  // A check under way may have asked before the server refused: one more
  // follows when it ends, so the refusal is never judged on older news.
  if (running_ || busy_) {
    nachpruefen_ = true;
    return;
  }
  check_now(true, 0.0);
}

void LegalGate::maske_nach_ablehnung_oeffnen() {
  if (!nach_ablehnung_) return;
  nach_ablehnung_ = false;
  const auto st = lies_konto();
  if (st && la::cached_accepted(&*st)) return;
  if (manage_) return;
  manage_ = true;
  Q_EMIT changed();
}

void LegalGate::watchdog(std::uint64_t rid) {
  if (rid != run_id_ || !running_) return;
  ++run_id_;
  running_ = false;
  holding_ = false;
  if (nachpruefen_) {
    nachpruefen_ = false;
    QTimer::singleShot(0, this, [this] { check_now(true, 0.0); });
  }
  if (busy_) {
    busy_ = false;
    error_ = legal_gate::text("Das hat zu lange gedauert. Bitte erneut versuchen.", "That took too long. Please try again.");
    error_from_check_ = true;
  }
  Q_EMIT changed();
}

void LegalGate::shutdown() {
  if (!beendet_) {
    beendet_ = true;
    rechtsstand_sperre::nicht_mehr_melden(hoerer_);
    timer_->stop();
    pending_timer_->stop();
    watch_timer_->stop();
    ++run_id_;
  }
  laeufe_aufraeumen(true);
}

void LegalGate::laeufe_aufraeumen(bool warten) {
  const auto frist = std::chrono::steady_clock::now() + std::chrono::duration<double>(LAUF_ENDE_MAX_S);
  std::erase_if(laeufe_, [&](const std::shared_ptr<Lauf>& l) {
    std::unique_lock lock(l->m);
    if (!l->fertig && !(warten && l->cv.wait_until(lock, frist, [&] { return l->fertig; }))) {
      if (!warten) return false;
      // It holds only what it shares with the gate, never the gate itself.
      l->faden.detach();
      return true;
    }
    lock.unlock();
    l->faden.join();
    return true;
  });
}

}  // namespace quorvel::account
