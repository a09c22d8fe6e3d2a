#include <mutex>

#include "account/account.h"
#include "account/anfragen.h"
#include "account/frische.h"
#include "account/gast_aufbewahrung.h"
#include "account/woerter_buch.h"
#include "account/zustand_intern.h"
#include "app/fenster/bruecke_werte.h"
#include "app/fenster/hauptbruecke.h"

// Account changes and the notices bound to the signed-in account: while a
// sign-in, sign-out, guest start or account removal runs, everything that
// belongs to an account is refused; the generation tells a job begun before
// a change that it came in between.
namespace quorvel::fenster {

void Hauptbruecke::_begin_account_transition() {
  bool neu = false;
  {
    // Under the lock the account client writes the stored state with.
    const std::lock_guard lock(account::intern::state_lock());
    neu = !transition_laeuft_.exchange(true);
    transition_generation_.fetch_add(1);
  }
  if (neu) Q_EMIT accountTransitionChanged(true);
  // The rescue card and preview of the old owner go at once.
  if (!gerettete_.isEmpty()) {
    gerettete_.clear();
    Q_EMIT rettungChanged();
  }
  rettungVorschauAbbrechen();
}

void Hauptbruecke::_end_account_transition() {
  if (transition_laeuft_.exchange(false)) Q_EMIT accountTransitionChanged(false);
}

void Hauptbruecke::begin_account_transition() { _begin_account_transition(); }

void Hauptbruecke::end_account_transition() { _end_account_transition(); }

int Hauptbruecke::_get_woerter_in_pruefung() const noexcept {
  try {
    const auto st = _account_state();
    const std::string konto = _buch_konto(st.get());
    if (konto.empty()) return 0;
    return static_cast<int>(woerter_buch::BUCH().in_pruefung(konto));
  } catch (...) {
    return 0;
  }
}

QString Hauptbruecke::_get_zahlen_korrektur_text() const noexcept {
  try {
    const auto st = _account_state();
    if (st && st->korrektur_offen != 0) return QString::fromStdString(st->korrektur_text);
  } catch (...) {
  }
  return {};
}

int Hauptbruecke::_get_zahlen_korrektur_abzug() const noexcept {
  try {
    const auto st = _account_state();
    if (st && st->korrektur_offen != 0) return static_cast<int>(st->korrektur_abzug);
  } catch (...) {
  }
  return 0;
}

QVariantMap Hauptbruecke::_get_gast_aufbewahrung() const noexcept {
  try {
    return als_qml(account::gast_aufbewahrung::stand()).toMap();
  } catch (...) {
    return {};
  }
}

void Hauptbruecke::zahlenKorrekturGelesen() {
  long long id = 0;
  try {
    const std::lock_guard lock(account::intern::state_lock());
    auto st = account::load_state();
    id = st.korrektur_offen;
    if (id == 0) return;
    st.korrektur_offen = 0;
    st.korrektur_text.clear();
    account::save_state(st);
  } catch (...) {
    return;
  }
  Q_EMIT zahlenHinweisChanged();
  // The server hears of it when it can; the notice here is gone either way.
  im_hintergrund("korrektur_gelesen", [id, melden = korrektur_melden_](std::stop_token, const Zurueck&) {
    try {
      if (melden) return melden(id);
      const auto st = account::ensure_fresh(account::load_state());
      if (!st || !st->is_logged_in()) return;
      (void)account::_req("POST", "/zahlen/korrektur-gelesen", {{"id", id}}, st->access_token);
    } catch (...) {
    }
  });
}

void Hauptbruecke::konto_hinweise_einrichten() {
  try {
    // The rule changes on the account client's threads: the signal goes
    // out on this bridge's thread, and not at all once it is gone.
    gast_wechsel_token_ = account::gast_aufbewahrung::beim_wechsel([kasten = briefkasten_] {
      kasten->zustellen([](Hauptbruecke& b) { Q_EMIT b.gastAufbewahrungChanged(); });
    });
  } catch (...) {
  }
}

}  // namespace quorvel::fenster
