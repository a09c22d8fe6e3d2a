#include "notes/sprachnotizen/dienst/dienst.h"
#include "notes/sprachnotizen/dienst/laufteile.h"
#include "notes/sprachnotizen/nachholen/laufend.h"
#include "notes/sprachnotizen/protokoll.h"
#include "notes/sprachnotizen/toene.h"

#include <exception>
#include <system_error>

namespace quorvel::sprachnotizen::dienst {

void SprachnotizDienst::ton(std::string_view art) {
  try {
    const auto e = einstellungen();
    auto werte = art == toene::AN ? toene::ton_an() : toene::ton_aus();
    // The log outlives us on the chime's thread should it outlast the service.
    glocken_->ton_im_hintergrund(wiedergabe_, std::move(werte), toene::TON_ABTASTRATE, e->ton_ausgabe,
                                 e->lautstaerke(), [p = protokoll_](const std::string& text) {
                                   p->schreiben("Ton: " + text);
                                 });
  } catch (const std::exception& f) {
    try {
      protokoll_->schreiben(std::string("Ton: ") + f.what());
    } catch (const std::exception&) {
    }
  }
}

void SprachnotizDienst::ton_testen() { ton(toene::AN); }

void SprachnotizDienst::bei_phase(const std::string& phase) { bei_phase(phase, nullptr); }

void SprachnotizDienst::bei_phase(const std::string& phase, const hoeren::Lauscher* lauscher) {
  std::string vorher;
  {
    std::lock_guard halten(lock_);
    vorher = phase_;
  }
  if (phase == hoeren::HOERT_ZU && vorher != hoeren::HOERT_ZU) {
    aufnahme_seit_ = jetzt();
    if (verbrauch_) verbrauch_->diktat(true);
    ton(toene::AN);
  } else if (vorher == hoeren::HOERT_ZU && phase != hoeren::HOERT_ZU) {
    ton(toene::AUS);
  }
  if (phase == hoeren::HOERT_ZU) {
    laufend_beginnen(lauscher);
  } else if (phase == hoeren::LAUSCHT) {
    if (verbrauch_) verbrauch_->diktat(false);
    std::shared_ptr<nachholen::Laufendsicherung> fallen;
    {
      std::lock_guard halten(lock_);
      fallen = std::move(laufend_);
    }
    // Still held here only when the recording was dropped.
    if (fallen) fallen->verwerfen();
  }
  std::shared_ptr<Laufteile> schliessen;
  {
    std::lock_guard halten(lock_);
    phase_ = phase;
    // A dictation dropped with listening off: nothing is left to wait for.
    if (phase == hoeren::LAUSCHT && nur_diktat_ && !an_ && arbeiten_ == 0 && lauf_) {
      schliessen = std::move(lauf_);
      nur_diktat_ = false;
    }
  }
  // We are on the run's own thread: a job of ours stops and frees it.
  if (schliessen) {
    hintergrund_.starten("hoeren-ende", [t = std::move(schliessen)](std::stop_token) { t->lauf->stoppen(false); });
  }
  zustand_melden();
  ruhe_pruefen();
}

void SprachnotizDienst::laufend_beginnen(const hoeren::Lauscher* lauscher) {
  const auto teile = lauscher ? lauscher->aufnahme_bisher() : nullptr;
  if (!teile) return;
  std::shared_ptr<nachholen::Laufendsicherung> alt;
  {
    std::lock_guard halten(lock_);
    alt = std::move(laufend_);
  }
  // A new recording while the last one's save was open: the next start's
  // rescue turns what it holds into a saved recording.
  if (alt) alt->liegen_lassen();
  std::shared_ptr<nachholen::Laufendsicherung> neu;
  try {
    neu = std::make_shared<nachholen::Laufendsicherung>(unverarbeitet_, teile);
    neu->nachziehen();
  } catch (const std::system_error& f) {
    if (neu) neu->verwerfen();
    bool melden_jetzt;
    {
      std::lock_guard halten(lock_);
      melden_jetzt = !laufend_kaputt_gemeldet_;
      laufend_kaputt_gemeldet_ = true;
    }
    if (melden_jetzt) {
      melden("hinweis",
             std::string("Die Aufnahme lässt sich nicht mitschreiben (") + f.what() + "); gesichert wird sie am Ende",
             "Die Aufnahme lässt sich nicht mitschreiben; gesichert wird sie am Ende");
    }
    return;
  }
  std::lock_guard halten(lock_);
  laufend_ = std::move(neu);
  laufend_zeit_ = jetzt();
}

void SprachnotizDienst::laufend_nachziehen(const std::shared_ptr<nachholen::Laufendsicherung>& s) {
  if (!s) return;
  try {
    s->nachziehen();
  } catch (const std::system_error&) {
    // The save stays; the next write tries again.
  }
}

void SprachnotizDienst::sichern_jetzt() {
  std::shared_ptr<nachholen::Laufendsicherung> s;
  {
    std::lock_guard halten(lock_);
    s = laufend_;
  }
  laufend_nachziehen(s);
}

void SprachnotizDienst::laufend_takt() {
  std::shared_ptr<nachholen::Laufendsicherung> s;
  {
    std::lock_guard halten(lock_);
    if (!laufend_ || jetzt() - laufend_zeit_ < LAUFEND_TAKT_S) return;
    laufend_zeit_ = jetzt();
    s = laufend_;
  }
  laufend_nachziehen(s);
}

std::shared_ptr<nachholen::Laufendsicherung> SprachnotizDienst::laufend_nehmen() {
  std::lock_guard halten(lock_);
  return std::move(laufend_);
}

void SprachnotizDienst::bei_aufnahme(const std::vector<float>& audio) { bei_spuren({{"mikrofon", audio}}); }

}  // namespace quorvel::sprachnotizen::dienst
