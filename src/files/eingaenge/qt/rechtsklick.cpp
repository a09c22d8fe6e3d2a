#include <QTimer>

#include "files/eingaenge/qt/zustand.h"

namespace quorvel::eingaenge::bruecke {

bool EingaengeBruecke::rechtsklickVerfuegbar() const {
  try {
    return z_->teile.menue->programm_befehl().has_value();
  } catch (...) {
    return false;
  }
}

bool EingaengeBruecke::rechtsklickAn() const { return z_->rk_an; }
QString EingaengeBruecke::rechtsklickNachrichtKey() const { return z_->rk_key; }

void EingaengeBruecke::_rk_lesen() {
  bool an = false;
  try {
    an = z_->teile.menue->zustand_an();
  } catch (...) {
  }
  z_->rk_an = an;
  Q_EMIT rechtsklickGeaendert();
}

bool EingaengeBruecke::rechtsklickSetzen(bool an) {
  z_->rk_key.clear();
  auto& menue = *z_->teile.menue;
  try {
    if (an) {
      const auto befehl = menue.programm_befehl();
      if (!befehl) {
        z_->rk_key = "eingang_rechtsklick_ziel_fehlt";
        _rk_lesen();
        return false;
      }
      const Befund b = menue.einschalten(befehl->first, befehl->second, menue.titel_fuer(_sprache()), _sprache());
      if (!b.ok) z_->rk_key = b.geschrieben > 0 ? "eingang_rechtsklick_teilweise" : "eingang_rechtsklick_fehler";
    } else if (!menue.ausschalten().ok) {
      z_->rk_key = "eingang_rechtsklick_fehler";
    }
  } catch (...) {
    log_fehler("Eingänge: Rechtsklick schalten", std::current_exception());
    z_->rk_key = "eingang_rechtsklick_fehler";
  }
  _cfg_set(K_RECHTSKLICK, an);
  _rk_lesen();
  return z_->rk_an == an;
}

void EingaengeBruecke::_rk_abholen() {
  if (!z_->rk_ergebnis) return;
  std::optional<Befund> wert;
  {
    std::lock_guard l(z_->rk_ergebnis->m);
    if (!z_->rk_ergebnis->da) return;
    wert = z_->rk_ergebnis->wert;
  }
  z_->rk_takt->stop();
  _rk_abgeglichen(wert);
}

bool EingaengeBruecke::_rk_wartet() const { return z_->rk_takt->isActive(); }

void EingaengeBruecke::_rk_abgeglichen(const std::optional<Befund>& b) {
  try {
    if (!b) {
      z_->rk_key = "eingang_rechtsklick_fehler";
    } else if (!b->ok) {
      z_->rk_key = b->grund == "kein_ziel" ? "eingang_rechtsklick_ziel_fehlt" : "eingang_rechtsklick_fehler";
    }
    _rk_lesen();
  } catch (...) {
    log_fehler("Eingänge: Rechtsklick abgleichen", std::current_exception());
  }
}

}  // namespace quorvel::eingaenge::bruecke
