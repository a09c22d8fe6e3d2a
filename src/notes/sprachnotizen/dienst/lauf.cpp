#include "notes/sprachnotizen/dienst/dienst.h"
#include "notes/sprachnotizen/dienst/laufteile.h"
#include "notes/sprachnotizen/hoeren/pruefer.h"
#include "notes/sprachnotizen/mikrofon/quelle.h"
#include "notes/sprachnotizen/mikrofon/verwaltung.h"
#include "notes/sprachnotizen/protokoll.h"
#include "platform/audio_device.h"

#include <fmt/format.h>

#include <exception>
#include <tuple>

namespace quorvel::sprachnotizen::dienst {

namespace {

std::optional<std::string> nicht_leer(const std::string& s);
std::optional<std::string> nicht_leer(const std::optional<std::string>& s) {
  return s ? nicht_leer(*s) : std::nullopt;
}

std::optional<std::string> nicht_leer(const std::string& s) {
  for (char c : s) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return s;
  }
  return std::nullopt;
}

}  // namespace

std::string SprachnotizDienst::pruefen(const std::vector<float>& audio) {
  const auto w = weck();
  std::shared_ptr<Erkenner> e;
  try {
    e = w && w->laeuft() ? w : haupt();
  } catch (const std::exception&) {
    e = haupt();
  }
  if (!e) return "";
  try {
    return e->transkribieren(audio, einstellungen()->sprache).text;
  } catch (const erkennung::ErkennungFehler&) {
    return "";
  }
}

bool SprachnotizDienst::lauf_starten(bool weckwort_an) {
  {
    std::lock_guard halten(lock_);
    if (lauf_ || lauf_startet_ || geschlossen_) return false;
    lauf_startet_ = true;
  }
  struct Ende {
    SprachnotizDienst& d;
    ~Ende() {
      std::lock_guard halten(d.lock_);
      d.lauf_startet_ = false;
    }
  } ende{*this};
  return lauf_bauen(weckwort_an);
}

void SprachnotizDienst::quelle_bauen(Laufteile& t, const Einstellungen& e) {
  if (umg_.quelle) {
    t.quelle = umg_.quelle();
    return;
  }
  const auto fest = nicht_leer(e.mikrofon_fest);
  if (e.mikrofon_modus == "Fest" && !fest) {
    mikrofon::Geraetewahl g;
    if (e.mikrofon) g = *e.mikrofon;
    t.quelle = std::make_shared<mikrofon::MikrofonQuelle>(platform::audio::portaudio_system(), g);
    return;
  }
  const std::optional<std::string> zuletzt = nicht_leer(e.mikrofon_zuletzt) ? nicht_leer(e.mikrofon_zuletzt) : e.mikrofon;
  if (auto v = umg_.extra.find("verwaltung"); v != umg_.extra.end()) {
    if (const auto* bauen = std::any_cast<VerwaltungBauen>(&v->second); bauen != nullptr && *bauen) {
      t.geraete = (*bauen)(e.mikrofon_modus, fest, zuletzt, e.mikrofone_max);
      return;
    }
  }
  mikrofon::VerwaltungOptionen o;
  o.modus = e.mikrofon_modus;
  o.fest = fest;
  o.zuletzt = zuletzt;
  o.maximal = e.mikrofone_max;
  t.geraete = std::make_unique<mikrofon::Geraeteverwaltung>(o, platform::audio::portaudio_system());
}

bool SprachnotizDienst::lauf_bauen(bool weckwort_an) {
  const auto e = einstellungen();
  auto t = std::make_shared<Laufteile>();
  hoeren::Erkennen erkennen = [this](const hoeren::Audio& a) { return pruefen(a); };
  t->pruefer = umg_.pruefer ? umg_.pruefer(erkennen) : std::make_unique<hoeren::FadenPruefer>(erkennen);
  hoeren::LauschKonfig k;
  k.weckwort_an = weckwort_an;
  k.stille_ende_s = e->stille_ende_s;
  k.hoechstdauer_s = e->hoechstdauer_s;
  k.modus = e->mikrofon_modus;
  hoeren::Rueckrufe r;
  r.bei_weckwort_mikro = [this](const std::string& name) { mikro_gelernt(name); };
  r.bei_weckwort = [this] { haupt_wecken(); };
  r.bei_spuren = [this](const std::vector<std::pair<std::string, hoeren::Audio>>& spuren) { bei_spuren(spuren); };
  r.bei_fehler = [this](const std::string& text) { melden("hinweis", text); };
  r.bei_ende = [this](const std::string& grund) { protokoll_->aufnahme_ende(grund); };
  r.bei_stoppfenster = [this](const std::string& text, bool treffer, bool nach_pause) {
    protokoll_->stoppfenster(text, treffer, nach_pause);
  };
  r.bei_messung = [this](double nach, double pruef) {
    protokoll_->schreiben(fmt::format("Weckwort erkannt: {:.2f} s nach dem Sprechende (Prüfung {:.2f} s)", nach, pruef));
  };
  // The listener is made after its reports: they find it through the parts,
  // which a thread left behind by a bounded stop may outlive.
  r.bei_phase = [this, teile = std::weak_ptr<Laufteile>(t)](const std::string& p) {
    const auto da = teile.lock();
    bei_phase(p, da ? da->lauscher.get() : nullptr);
  };
  t->lauscher = std::make_shared<hoeren::Lauscher>(k, *t->pruefer, std::function<double()>{}, std::move(r));
  quelle_bauen(*t, *e);
  hoeren::LaufOptionen lo;
  lo.takt_s = umg_.pflege_takt_s;
  lo.bei_takt = [this] { pflegen(); };
  lo.bei_quelle_weg = [this](const std::string& grund) { quelle_weg(grund); };
  lo.halten = std::make_shared<const std::tuple<std::shared_ptr<hoeren::Pruefer>, std::shared_ptr<hoeren::Lauscher>,
                                                std::shared_ptr<hoeren::Audioquelle>, std::shared_ptr<hoeren::Geraetequelle>>>(
      t->pruefer, t->lauscher, t->quelle, t->geraete);
  if (t->quelle) {
    t->lauf = std::make_unique<hoeren::LauschLauf>(*t->lauscher, *t->quelle, lo);
  } else {
    t->lauf = std::make_unique<hoeren::LauschLauf>(*t->lauscher, *t->geraete, lo);
  }
  try {
    t->lauf->starten();
  } catch (const std::exception& f) {
    try {
      t->pruefer->schliessen();
    } catch (const std::exception&) {
    }
    {
      std::lock_guard halten(lock_);
      fehler_ = std::string("Kein Mikrofon hört zu (") + f.what() + ")";
      nur_diktat_ = false;
    }
    melden("fehler", "Kein Mikrofon hört zu. Ist eines angeschlossen und frei?");
    zustand_melden();
    return false;
  }
  bool ueberholt;
  {
    std::lock_guard halten(lock_);
    ueberholt = geschlossen_ || (!an_ && !nur_diktat_);
    if (!ueberholt) {
      lauf_ = t;
      phase_ = hoeren::LAUSCHT;
      // A switch-on while this run was built for one dictation holds now.
      if (an_ && !weckwort_an) {
        nur_diktat_ = false;
        t->lauf->befehl("weckwort", {true});
      }
    }
  }
  if (ueberholt) t->lauf->stoppen(false);
  zustand_melden();
  return !ueberholt;
}

void SprachnotizDienst::mikro_gelernt(const std::string& name) {
  std::shared_ptr<Laufteile> lauf;
  {
    std::lock_guard halten(lock_);
    if (einstellungen_->mikrofon_zuletzt == name) return;
    auto neu = std::make_shared<Einstellungen>(*einstellungen_);
    neu->mikrofon_zuletzt = name;
    einstellungen_ = std::move(neu);
    lauf = lauf_;
  }
  // A single input stream has nothing to put first.
  if (lauf && lauf->geraete) lauf->geraete->zuletzt_setzen(name);
  if (stumm_ || !bei_mikrofon_gelernt_) return;
  try {
    bei_mikrofon_gelernt_(name);
  } catch (const std::exception&) {
    // The owner's keeping it is its own affair; we remember it anyway.
  }
}

void SprachnotizDienst::quelle_weg(const std::string& grund) {
  std::shared_ptr<Laufteile> lauf;
  {
    std::lock_guard halten(lock_);
    lauf = std::move(lauf_);
    fehler_ = "Mikrofon: " + grund;
  }
  melden("fehler", "Das Mikrofon ist weg (" + grund + "). Eine laufende Aufnahme ist gesichert.");
  // We are on the run's own thread: a job of ours stops and frees it.
  if (lauf) hintergrund_.starten("hoeren-ende", [t = std::move(lauf)](std::stop_token) { t->lauf->stoppen(); });
  zustand_melden();
  ruhe_pruefen();
}

void SprachnotizDienst::zuhoeren(bool an) {
  bool zu;
  {
    std::lock_guard halten(lock_);
    zu = geschlossen_;
  }
  if (an && !zu && nicht_hoeren_koennen()) return;
  std::shared_ptr<Laufteile> lauf;
  std::shared_ptr<Laufteile> schliessen;
  {
    std::lock_guard halten(lock_);
    if (geschlossen_) return;
    an_ = an;
    fehler_.reset();
    lauf = lauf_;
    if (lauf && an) {
      nur_diktat_ = false;
      lauf->lauf->befehl("weckwort", {true});
    } else if (lauf && (phase_ == hoeren::HOERT_ZU || phase_ == hoeren::WERTET)) {
      nur_diktat_ = true;
      lauf->lauf->befehl("weckwort", {false});
      if (phase_ == hoeren::HOERT_ZU) lauf->lauf->befehl("beenden", {std::string("Knopf")});
    } else if (lauf) {
      schliessen = lauf;
      lauf_.reset();
      nur_diktat_ = false;
    }
  }
  if (verbrauch_) verbrauch_->aktiv(an);
  if (an) {
    weck_laden();
    if (einstellungen()->modell_immer_geladen) haupt_wecken();
    if (!lauf) lauf_starten(true);
    nachholen_anstossen(true);
  } else if (schliessen) {
    schliessen->lauf->stoppen();
  }
  zustand_melden();
  ruhe_pruefen();
}

void SprachnotizDienst::jetzt_aufnehmen() {
  std::shared_ptr<Laufteile> lauf;
  {
    std::lock_guard halten(lock_);
    if (geschlossen_) return;
    lauf = lauf_;
  }
  if (!lauf && nicht_hoeren_koennen()) return;
  {
    std::lock_guard halten(lock_);
    if (geschlossen_) return;
    lauf = lauf_;
    if (!lauf) {
      nur_diktat_ = true;
      fehler_.reset();
    }
  }
  if (!lauf) {
    if (!lauf_starten(false)) return;
    std::lock_guard halten(lock_);
    lauf = lauf_;
    if (!lauf) return;
  }
  haupt_wecken();
  lauf->lauf->befehl("manuell");
}

void SprachnotizDienst::aufnahme_beenden() {
  std::shared_ptr<Laufteile> lauf;
  {
    std::lock_guard halten(lock_);
    lauf = lauf_;
  }
  if (lauf) lauf->lauf->befehl("beenden", {std::string("Knopf")});
}

void SprachnotizDienst::aufnahme_verwerfen() {
  std::shared_ptr<Laufteile> lauf;
  {
    std::lock_guard halten(lock_);
    lauf = lauf_;
  }
  if (lauf) lauf->lauf->befehl("verwerfen");
}

}  // namespace quorvel::sprachnotizen::dienst
