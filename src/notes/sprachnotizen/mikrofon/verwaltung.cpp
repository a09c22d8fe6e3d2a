#include "notes/sprachnotizen/mikrofon/verwaltung.h"

#include "notes/sprachnotizen/mikrofon/quelle.h"
#include "platform/audio_device.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <typeinfo>

namespace quorvel::sprachnotizen::mikrofon {
namespace {

double monoton_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

Geraeteverwaltung::Geraeteverwaltung(VerwaltungOptionen o, std::shared_ptr<platform::audio::AudioSystem> system)
    : o_(std::move(o)), system_(std::move(system)) {
  const double ganz = std::isfinite(o_.maximal) ? std::trunc(o_.maximal) : 1.0;
  maximal_ = static_cast<int>(std::clamp(ganz, 1.0, 6.0));
  if (!o_.uhr) o_.uhr = monoton_s;
  if (!o_.liste) {
    o_.liste = [s = system_] { return s ? eingabegeraete(*s) : std::vector<GeraeteInfo>{}; };
  }
  if (!o_.oeffnen) {
    o_.oeffnen = [s = system_](const std::string& name) -> std::unique_ptr<hoeren::Audioquelle> {
      const auto nummer = s ? geraet_nach_name(*s, name) : std::nullopt;
      return std::make_unique<MikrofonQuelle>(s, nummer ? Geraetewahl(*nummer) : Geraetewahl(name));
    };
  }
}

Geraeteverwaltung::~Geraeteverwaltung() { stoppen(); }

void Geraeteverwaltung::zaehlen(hoeren::Lauscher& l) {
  lebende_ = l.lebende();
  oeffnende_ = l.oeffnende();
}

void Geraeteverwaltung::starten(hoeren::Lauscher& l, std::function<void(hoeren::Einreihung)> einreihen) {
  einreihen_ = std::move(einreihen);
  stumm_versucht_ = o_.uhr();
  liste_ = o_.liste();
  planen(l);
}

void Geraeteverwaltung::planen(hoeren::Lauscher& l) {
  bool neu_liste = false;
  {
    std::lock_guard lock(lock_);
    plan_noetig_ = false;
    neu_liste = std::exchange(neu_liste_, false);
  }
  if (neu_liste) liste_ = o_.liste();
  std::vector<std::string> gewollt;
  try {
    for (const auto& n : kandidaten(liste_, o_.modus, o_.fest, o_.zuletzt)) {
      if (probleme_.count(n)) continue;
      if (gewollt.size() < static_cast<std::size_t>(maximal_)) gewollt.push_back(n);
    }
    plan_fehler_.reset();
  } catch (const KeinMikrofon& e) {
    if (plan_fehler_ != e.what()) melden(l, std::string("Mikrofon: ") + e.what());
    plan_fehler_ = e.what();
  }
  for (std::size_t i = 0; i < l.anzahl_mikros(); ++i) {
    const auto& m = l.mikro(i);
    if (m.aktiv() && std::find(gewollt.begin(), gewollt.end(), m.name) == gewollt.end()) {
      schliessen(i);
      l.mikro_problem(i, hoeren::ZU, "");
    }
  }
  for (const auto& name : gewollt) {
    bool da = false;
    for (std::size_t i = 0; i < l.anzahl_mikros(); ++i) da = da || (l.mikro(i).name == name && l.mikro(i).aktiv());
    if (!da) oeffnen_slot(l, name);
  }
  zaehlen(l);
}

void Geraeteverwaltung::oeffnen_slot(hoeren::Lauscher& l, const std::string& name) {
  const auto it = std::find_if(liste_.begin(), liste_.end(), [&](const GeraeteInfo& g) { return g.name == name; });
  const std::string art = it != liste_.end() ? it->art : geraete_art(name);
  const std::size_t slot = l.mikro_anmelden(name, art, false);
  try {
    std::unique_ptr<hoeren::Audioquelle> strom = o_.oeffnen(name);
    auto einreihen = einreihen_;
    strom->starten([einreihen, slot](hoeren::Audio a) { einreihen(hoeren::Einreihung{slot, std::move(a), std::nullopt}); },
                   [einreihen, slot](const std::string& grund) { einreihen(hoeren::Einreihung{slot, {}, grund}); });
    std::unique_lock lock(lock_);
    if (gestoppt_) {
      // Listening was stopped while this device opened: a microphone must
      // not stay open behind the user's back.
      lock.unlock();
      try {
        strom->stoppen();
      } catch (...) {
      }
      return;
    }
    stroeme_[slot] = std::move(strom);
  } catch (const std::exception& e) {
    const std::string text = *e.what() ? std::string(e.what()) : std::string(typeid(e).name());
    problem(l, slot, hoeren::KAPUTT, text, "Mikrofon „" + name + "“ lässt sich nicht öffnen: " + e.what());
  }
}

void Geraeteverwaltung::schliessen(std::size_t slot) {
  std::unique_ptr<hoeren::Audioquelle> strom;
  {
    std::lock_guard lock(lock_);
    auto it = stroeme_.find(slot);
    if (it == stroeme_.end()) return;
    strom = std::move(it->second);
    stroeme_.erase(it);
  }
  try {
    strom->stoppen();
  } catch (...) {
  }
}

void Geraeteverwaltung::problem(hoeren::Lauscher& l, std::size_t slot, std::string_view stand,
                                const std::string& hinweis, const std::string& meldung) {
  schliessen(slot);
  const std::string name = l.mikro(slot).name;
  l.mikro_problem(slot, stand, hinweis);
  probleme_[name] = std::string(stand);
  {
    std::lock_guard lock(lock_);
    plan_noetig_ = true;
  }
  if (gemeldet_.insert({name, stand == hoeren::STUMM}).second) melden(l, meldung);
}

void Geraeteverwaltung::melden(hoeren::Lauscher& l, const std::string& text) {
  try {
    l.fehler_melden(text);
  } catch (...) {
  }
}

void Geraeteverwaltung::weg(hoeren::Lauscher& l, std::size_t slot, const std::string& grund) {
  if (slot >= l.anzahl_mikros()) return;
  const auto& m = l.mikro(slot);
  if (m.stand == hoeren::ZU || m.stand == hoeren::STUMM || m.stand == hoeren::KAPUTT) return;
  const std::string text = m.lebt ? "Mikrofon „" + m.name + "“: " + grund
                                  : "Mikrofon „" + m.name + "“ lässt sich nicht öffnen: " + grund;
  problem(l, slot, hoeren::KAPUTT, grund, text);
  zaehlen(l);
}

void Geraeteverwaltung::pflegen(hoeren::Lauscher& l) {
  const double jetzt = o_.uhr();
  const bool nimmt_auf = l.phase() == hoeren::HOERT_ZU;
  if (!nimmt_auf && jetzt - stumm_versucht_ >= std::max(1.0, o_.stumm_erneut_s)) {
    stumm_versucht_ = jetzt;
    if (!probleme_.empty()) {
      probleme_.clear();
      std::lock_guard lock(lock_);
      plan_noetig_ = true;
    }
  }
  for (std::size_t i = 0; i < l.anzahl_mikros(); ++i) {
    const auto& m = l.mikro(i);
    if (m.stand == hoeren::OEFFNET && jetzt - m.geoeffnet >= std::max(0.1, o_.stumm_frist_s)) {
      problem(l, i, hoeren::STUMM, "liefert keine Daten",
              "Mikrofon „" + m.name + "“ liefert keine Daten (vielleicht von anderer Software belegt)");
    }
  }
  bool faellig = false;
  {
    std::lock_guard lock(lock_);
    faellig = plan_noetig_;
  }
  if (faellig && !nimmt_auf) planen(l);
  zaehlen(l);
}

void Geraeteverwaltung::neu_versuchen() {
  std::lock_guard lock(lock_);
  probleme_.clear();
  plan_noetig_ = true;
  neu_liste_ = true;
}

bool Geraeteverwaltung::ohne_mikro() const { return lebende_ == 0 && oeffnende_ == 0; }

void Geraeteverwaltung::stoppen() {
  std::map<std::size_t, std::unique_ptr<hoeren::Audioquelle>> alle;
  {
    std::lock_guard lock(lock_);
    gestoppt_ = true;
    alle = std::move(stroeme_);
    stroeme_.clear();
  }
  for (auto& [slot, strom] : alle) {
    try {
      strom->stoppen();
    } catch (...) {
    }
  }
}

bool Geraeteverwaltung::offen() const {
  std::lock_guard lock(lock_);
  return !stroeme_.empty();
}

std::vector<std::pair<std::string, std::string>> Geraeteverwaltung::alle() {
  std::vector<std::pair<std::string, std::string>> aus;
  for (const auto& g : liste_) aus.emplace_back(g.name, g.art);
  return aus;
}

}  // namespace quorvel::sprachnotizen::mikrofon
