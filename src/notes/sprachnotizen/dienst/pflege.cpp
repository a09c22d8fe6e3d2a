#include "notes/sprachnotizen/dienst/dienst.h"
#include "notes/sprachnotizen/dienst/laufteile.h"

#include <exception>

namespace quorvel::sprachnotizen::dienst {

void SprachnotizDienst::pflegen() {
  std::shared_ptr<Laufteile> lauf;
  {
    std::lock_guard halten(lock_);
    lauf = lauf_;
  }
  if (lauf) {
    const bool stumm = lauf->lauf->ohne_mikro();
    bool gesetzt = false;
    bool geaendert = false;
    {
      std::lock_guard halten(lock_);
      if (stumm && (!fehler_ || fehler_->empty())) {
        fehler_ = std::string(KEIN_MIKROFON);
        gesetzt = geaendert = true;
      } else if (!stumm && fehler_ == KEIN_MIKROFON) {
        fehler_.reset();
        geaendert = true;
      }
    }
    if (gesetzt) melden("fehler", std::string(KEIN_MIKROFON));
    if (geaendert) zustand_melden();
  }
  laufend_takt();
  ruhe_pruefen();
  bool faellig;
  {
    std::lock_guard halten(lock_);
    faellig = !letztes_nachholen_ || jetzt() - *letztes_nachholen_ >= NACHHOL_TAKT_S;
  }
  if (faellig) nachholen_anstossen(false);
}

void SprachnotizDienst::ruhe_pruefen() {
  bool umbau;
  {
    std::lock_guard halten(lock_);
    umbau = erkenner_neu_ || lauf_neu_ || titel_neu_;
  }
  if (umbau) umbau_pruefen();
  bool beschaeftigt, hoert, an, immer;
  std::shared_ptr<Erkenner> h, w;
  {
    std::lock_guard halten(lock_);
    beschaeftigt = beschaeftigt_locked();
    hoert = lauf_ != nullptr;
    an = an_;
    h = haupt_obj_;
    w = weck_kaputt_ ? nullptr : weck_obj_;
    immer = einstellungen_->modell_immer_geladen;
  }
  const auto stoppen = [](const std::shared_ptr<Erkenner>& e) {
    if (!e) return;
    try {
      e->stoppen();
    } catch (const std::exception&) {
    }
  };
  if (!an && !hoert && !beschaeftigt) {
    stoppen(w);
    stoppen(h);
    return;
  }
  if (!h || beschaeftigt) return;
  if (!immer && h->laeuft() && h->unbenutzt_s() >= einstellungen()->ruhe_nach_s) h->stoppen();
  if (!an && w && w->laeuft()) w->stoppen();
}

}  // namespace quorvel::sprachnotizen::dienst
