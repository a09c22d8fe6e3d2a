#include "notes/sprachnotizen/bereitschaft.h"
#include "core/fadennamen.h"
#include "notes/sprachnotizen/dienst/dienst.h"
#include "notes/sprachnotizen/hoeren/hoeren.h"
#include "notes/sprachnotizen/dienst/laufteile.h"
#include "notes/sprachnotizen/titelgeber.h"

#include <algorithm>
#include <exception>

namespace quorvel::sprachnotizen::dienst {

void SprachnotizDienst::einstellungen_setzen(const Einstellungen& neu) {
  auto kopie = std::make_shared<const Einstellungen>(neu);
  bool haupt_laden = false;
  {
    std::lock_guard halten(lock_);
    const auto alt = einstellungen_;
    // The wake switch is only stored: listening is switched by zuhoeren.
    Einstellungen vergleich = neu;
    vergleich.weckwort_an = alt->weckwort_an;
    const auto n = einstellungen::neuaufbau(*alt, vergleich);
    einstellungen_ = kopie;
    if (n.haupt || n.weck || !pfade_ || !pfade_->exe || !pfade_->haupt) erkenner_neu_ = true;
    // Without a run the next one is built from the new settings anyway.
    if (n.lauscher && lauf_) lauf_neu_ = true;
    if (n.titel) titel_neu_ = true;
    haupt_laden = neu.modell_immer_geladen && !alt->modell_immer_geladen;
  }
  umbau_pruefen();
  if (haupt_laden) haupt_wecken();
}

bool SprachnotizDienst::beschaeftigt_locked() const {
  const bool lauf_arbeitet = lauf_ && (phase_ == hoeren::HOERT_ZU || phase_ == hoeren::WERTET);
  return lauf_arbeitet || arbeiten_ > 0 || nachholen_laeuft_;
}

bool SprachnotizDienst::beschaeftigt() const {
  std::lock_guard halten(lock_);
  return beschaeftigt_locked();
}

void SprachnotizDienst::umbau_pruefen() {
  std::vector<std::shared_ptr<Erkenner>> stoppen;
  std::shared_ptr<Laufteile> alt;
  bool an;
  bool nur_diktat;
  {
    std::lock_guard halten(lock_);
    if (titel_neu_ && !umg_.titelgeber) {
      titel_neu_ = false;
      titelgeber_ = titelgeber_bauen();
    }
    const bool ruhig = !beschaeftigt_locked() && phase_ != hoeren::HOERT_ZU && phase_ != hoeren::WERTET;
    if (erkenner_neu_ && ruhig) {
      for (const auto& e : {weck_obj_, haupt_obj_}) {
        if (!e) continue;
        try {
          if (e->laeuft() || e->startet()) stoppen.push_back(e);
        } catch (const std::exception&) {
        }
      }
      erkenner_neu_ = false;
      pfade_.reset();
      haupt_gebaut_ = weck_gebaut_ = false;
      haupt_obj_.reset();
      weck_obj_.reset();
      weck_kaputt_ = false;
    }
    // Closing stops the run itself.
    if (lauf_neu_ && ruhig && lauf_ && !geschlossen_) {
      lauf_neu_ = false;
      alt = std::move(lauf_);
    }
    an = an_;
    nur_diktat = nur_diktat_;
  }
  // One server refusing to stop never keeps the other one up.
  for (const auto& e : stoppen) {
    try {
      e->stoppen();
    } catch (const std::exception&) {
    }
  }
  if (alt) {
    // We may be on the old run's own thread (its tick, a phase report): a
    // job of ours stops and frees it, then builds the new one.
    const bool neu_lauschen = an && !nur_diktat;
    const bool gestartet = hintergrund_.starten("hoeren-umbau", [this, alt, neu_lauschen](std::stop_token) {
      alt->lauf->stoppen(false);
      {
        std::lock_guard halten(lock_);
        nur_diktat_ = false;
      }
      if (neu_lauschen) lauf_starten(true);
      zustand_melden();
    });
    if (!gestartet) {
      // Closing began after we took the run, so closing will not stop it:
      // it stops here, and its parts wait for the service's end.
      alt->lauf->stoppen(false);
      std::lock_guard halten(lock_);
      verwaist_.push_back(std::move(alt));
    }
  }
  // The wake model comes back only where a server ran before.
  if (!stoppen.empty() && an) weck_laden();
}

erkennung::Pfade SprachnotizDienst::pfade_holen() {
  {
    std::lock_guard halten(lock_);
    if (pfade_) return *pfade_;
  }
  // Looked up outside the lock: it reads the disk.
  const auto e = einstellungen();
  erkennung::Pfade p = pfade_suchen_ ? pfade_suchen_(*e) : erkennung::Pfade{};
  std::lock_guard halten(lock_);
  if (!pfade_) pfade_ = p;
  return *pfade_;
}

std::string SprachnotizDienst::hoeren_lage() {
  if (groq()) return "";
  if (umg_.haupt) return haupt() ? "" : std::string(GRUND_ENGINE);
  const auto p = pfade_holen();
  if (!p.exe) return std::string(GRUND_ENGINE);
  if (!p.haupt) return std::string(GRUND_MODELL);
  return "";
}

bool SprachnotizDienst::hoeren_verfuegbar() { return hoeren_lage().empty(); }

std::string SprachnotizDienst::hoeren_grund() { return hoeren_lage(); }

bool SprachnotizDienst::nicht_hoeren_koennen() {
  const std::string grund = hoeren_lage();
  if (grund.empty()) return false;
  std::string text(grund_text(grund));
  if (text.empty()) text = grund;
  {
    std::lock_guard halten(lock_);
    an_ = false;
    fehler_ = text;
  }
  melden("fehler", text + ". Notizen tippen geht trotzdem.");
  zustand_melden();
  return true;
}

std::string SprachnotizDienst::server_lage(std::string_view rolle) {
  const bool ist_haupt = rolle == "haupt";
  if (!umg_.haupt && !umg_.weck) {
    const auto p = pfade_holen();
    if (!p.exe || !(ist_haupt ? p.haupt : p.weck)) return std::string(bereitschaft::NICHT_EINGERICHTET);
  }
  const auto e = ist_haupt ? haupt() : weck();
  if (!e) return std::string(bereitschaft::NICHT_EINGERICHTET);
  try {
    if (e->dateien_fehlen()) return std::string(bereitschaft::FEHLT);
    if (e->startet()) return std::string(bereitschaft::STARTET);
  } catch (const std::exception&) {
  }
  return std::string(bereitschaft::BEREIT);
}

double SprachnotizDienst::pegel() const {
  std::lock_guard halten(lock_);
  if (!lauf_ || phase_ != hoeren::HOERT_ZU) return 0.0;
  return lauf_->lauf->pegel();
}

void SprachnotizDienst::haupt_wecken() {
  const auto h = groq() ? nullptr : haupt();
  bool laeuft_schon = false;
  if (h) {
    try {
      laeuft_schon = h->laeuft() || h->startet();
    } catch (const std::exception&) {
    }
  }
  const auto titel_aufwaermen = [this] {
    hintergrund_.starten("titel-aufwaermen", [this](std::stop_token) {
      const auto tg = titelgeber();
      if (auto* o = dynamic_cast<titelgeber::OllamaTitelgeber*>(tg.get())) o->aufwaermen();
    });
  };
  // A server already up or starting triggers nothing, not even the titles.
  if (!h || laeuft_schon) {
    if (!h) titel_aufwaermen();
    return;
  }
  // A failed background load stays silent: the next note tries again.
  hintergrund_.starten("haupt-laden", [h](std::stop_token) {
    try {
      h->laden();
    } catch (const std::exception&) {
    }
  });
  titel_aufwaermen();
}

void SprachnotizDienst::vorwaermen() { haupt_wecken(); }

void SprachnotizDienst::weck_laden() {
  const auto w = weck();
  if (!w) return;
  try {
    if (w->laeuft()) return;
  } catch (const std::exception&) {
  }
  {
    std::lock_guard halten(lock_);
    weck_laedt_ = true;
  }
  const bool gestartet = hintergrund_.starten("weck-laden", [this, w](std::stop_token) {
    std::optional<std::string> fehler;
    try {
      w->laden();
    } catch (const std::exception& f) {
      fehler = *f.what() != '\0' ? std::string(f.what()) : std::string("Fehler");
    }
    {
      std::lock_guard halten(lock_);
      weck_laedt_ = false;
      if (fehler) weck_kaputt_ = true;
    }
    if (fehler) melden("hinweis", "Kleines Modell startet nicht (" + *fehler + "), das Hauptmodell hört mit");
    zustand_melden();
    if (!fehler) ruhe_pruefen();
  });
  if (!gestartet) {
    std::lock_guard halten(lock_);
    weck_laedt_ = false;
  }
}

std::vector<std::string> SprachnotizDienst::faeden() const { return fadennamen::lebende("sprachnotizen-"); }

}  // namespace quorvel::sprachnotizen::dienst
