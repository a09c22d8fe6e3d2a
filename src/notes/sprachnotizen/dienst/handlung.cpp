#include "notes/sprachnotizen/dienst/dienst.h"
#include "notes/sprachnotizen/dienst/laufteile.h"
#include "notes/sprachnotizen/mikrofon/geraete.h"
#include "notes/sprachnotizen/ollama/laden.h"
#include "platform/audio_device.h"
#include "notes/sprachnotizen/ollama/ollama.h"
#include "notes/sprachnotizen/protokoll.h"
#include "notes/sprachnotizen/titelgeber.h"

#include <exception>

namespace quorvel::sprachnotizen::dienst {

void SprachnotizDienst::handlung(int n) {
  if (n == bereitschaft::ERKENNUNG_NEU_STARTEN) {
    {
      std::lock_guard halten(lock_);
      erkenner_neu_ = true;
      weck_kaputt_ = false;
    }
    umbau_pruefen();
    bool an;
    {
      std::lock_guard halten(lock_);
      an = an_;
    }
    if (an) weck_laden();
  } else if (n == bereitschaft::MIKROFON_NEU_SUCHEN) {
    mikrofon_neu_suchen();
  } else if (n == bereitschaft::OLLAMA_STARTEN) {
    ollama_starten();
  } else if (n == bereitschaft::TITEL_MODELL_LADEN) {
    modell_laden(false);
  }
  bereitschaft_melden();
}

void SprachnotizDienst::mikrofon_neu_suchen() {
  bool neu_starten;
  {
    std::lock_guard halten(lock_);
    if (fehler_ && fehler_->rfind("Mikrofon", 0) == 0) fehler_.reset();
    if (lauf_) lauf_->lauf->befehl("neu_versuchen");
    neu_starten = !lauf_ && an_;
  }
  if (neu_starten) lauf_starten(true);
  zustand_melden();
}

std::vector<hoeren::StatusZeile> SprachnotizDienst::mikrofone() {
  std::shared_ptr<Laufteile> lauf;
  {
    std::lock_guard halten(lock_);
    lauf = lauf_;
  }
  if (lauf) {
    const auto zeilen = lauf->lauf->status();
    return zeilen ? *zeilen : std::vector<hoeren::StatusZeile>{};
  }
  if (umg_.quelle) return {};
  std::vector<hoeren::StatusZeile> zeilen;
  if (auto system = platform::audio::portaudio_system()) {
    for (const auto& g : mikrofon::eingabegeraete(*system)) {
      hoeren::StatusZeile z;
      z.name = g.name;
      z.mix = g.art == mikrofon::MIX;
      zeilen.push_back(std::move(z));
    }
  }
  return zeilen;
}

std::optional<SprachnotizDienst::Fortschritt> SprachnotizDienst::fortschritt() const {
  std::lock_guard l(stand_lock_);
  return fortschritt_;
}

void SprachnotizDienst::fortschritt_setzen(const std::string& text, std::optional<double> anteil) {
  {
    std::lock_guard l(stand_lock_);
    if (text.empty()) {
      fortschritt_.reset();
    } else {
      fortschritt_ = Fortschritt{text, anteil};
    }
  }
  bereitschaft_melden();
}

void SprachnotizDienst::ollama_starten() {
  {
    std::lock_guard halten(lock_);
    if (ollama_startet_) return;
    ollama_startet_ = true;
  }
  const std::string adresse = einstellungen()->titel_adresse;
  const bool gestartet = hintergrund_.starten("ollama-starten", [this, adresse](std::stop_token) {
    try {
      ollama_start_job(adresse);
      protokoll_->schreiben("Ollama starten: läuft");
    } catch (const std::exception& f) {
      melden("hinweis", std::string("Ollama starten: ") + f.what());
    }
    {
      std::lock_guard halten(lock_);
      ollama_startet_ = false;
    }
    fortschritt_setzen("", std::nullopt);
    {
      std::lock_guard l(stand_lock_);
      geprueft_um_.reset();
    }
    pruefen_anstossen(false);
  });
  if (!gestartet) {
    std::lock_guard halten(lock_);
    ollama_startet_ = false;
  }
}

void SprachnotizDienst::ollama_start_job(const std::string& adresse) {
  fortschritt_setzen("Ollama startet …", std::nullopt);
  if (ollama::modelle_holen(adresse)) return;
  std::shared_ptr<platform::Child> kind;
  // Something on the port is an Ollama still starting: never a second one.
  if (!ollama::port_offen(adresse)) {
    const auto exe = ollama_finder()();
    if (!exe) throw std::runtime_error("Ollama ist nicht installiert");
    kind = ollama::starten(*exe, adresse);
  }
  ollama::WarteOptionen w;
  w.sekunden = [this](long long s) { fortschritt_setzen("Ollama startet … " + std::to_string(s) + " s", std::nullopt); };
  ollama::warten_bis_bereit(adresse, kind, w);
}

void SprachnotizDienst::modell_laden(bool still) {
  auto abbruch = std::make_shared<ollama::Abbruch>();
  {
    std::lock_guard halten(lock_);
    if (modell_wird_geladen_) return;
    modell_wird_geladen_ = true;
    laden_abbruch_ = abbruch;
  }
  const auto e = einstellungen();
  const bool gestartet = hintergrund_.starten("modell-laden", [this, e, abbruch, still](std::stop_token) {
    laden_job(*e, abbruch, still);
    {
      std::lock_guard halten(lock_);
      modell_wird_geladen_ = false;
      laden_abbruch_.reset();
    }
    fortschritt_setzen("", std::nullopt);
    pruefen_anstossen(false);
  });
  if (!gestartet) {
    std::lock_guard halten(lock_);
    modell_wird_geladen_ = false;
    laden_abbruch_.reset();
  }
}

void SprachnotizDienst::laden_job(const Einstellungen& e, const std::shared_ptr<ollama::Abbruch>& abbruch,
                                  bool still) {
  try {
    ollama::LadeOptionen o;
    o.fortschritt = [this](const std::string& text, std::optional<double> anteil) { fortschritt_setzen(text, anteil); };
    o.abbruch = abbruch.get();
    ollama::modell_laden(e.titel_adresse, e.titel_modell, o);
    protokoll_->schreiben("Titel-Modell " + e.titel_modell + " geladen");
    const auto tg = titelgeber();
    if (auto* ol = dynamic_cast<titelgeber::OllamaTitelgeber*>(tg.get())) ol->aufwaermen();
  } catch (const ollama::Abgebrochen&) {
    protokoll_->schreiben("Titel-Modell laden: abgebrochen");
    melden("hinweis", "Das Laden wurde abgebrochen. Es geht später dort weiter, wo es stand");
  } catch (const std::exception& f) {
    if (still) {
      protokoll_->schreiben(std::string("Titel-Modell laden (still): ") + f.what());
    } else {
      melden("hinweis", std::string("Das Titel-Modell ließ sich nicht laden: ") + f.what());
    }
  }
}

void SprachnotizDienst::modell_laden_abbrechen() {
  std::shared_ptr<ollama::Abbruch> a;
  {
    std::lock_guard halten(lock_);
    a = laden_abbruch_;
  }
  if (a) a->stoppen();
}

void SprachnotizDienst::titel_modell_vorladen() {
  {
    std::lock_guard halten(lock_);
    if (vorladen_versucht_ || modell_wird_geladen_ || geschlossen_) return;
    vorladen_versucht_ = true;
  }
  const auto e = einstellungen();
  if (e->titel_ki != "Lokal") return;
  hintergrund_.starten("titel-vorladen", [this, e](std::stop_token) {
    const auto probe = ollama_probe();
    if (!probe) return;
    const auto finder = ollama_finder();
    std::string stand;
    try {
      stand = probe(e->titel_adresse, e->titel_modell, [finder] { return finder().has_value(); });
    } catch (const std::exception&) {
      return;
    }
    {
      std::lock_guard l(stand_lock_);
      ollama_stand_ = stand;
    }
    bereitschaft_melden();
    // A stopped or missing Ollama is never started from here.
    if (stand == "modell_fehlt") modell_laden(true);
  });
}

bool SprachnotizDienst::kleines_modell_fehlt() {
  if (!umg_.haupt && !umg_.weck) {
    const auto e = einstellungen();
    const auto p = pfade_suchen_ ? pfade_suchen_(*e) : erkennung::Pfade{};
    return !p.weck;
  }
  const auto w = weck();
  std::lock_guard halten(lock_);
  return w == nullptr;
}

}  // namespace quorvel::sprachnotizen::dienst
