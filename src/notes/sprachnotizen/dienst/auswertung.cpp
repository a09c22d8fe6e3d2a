#include "notes/sprachnotizen/dienst/dienst.h"
#include "notes/sprachnotizen/dienst/laufteile.h"
#include "notes/sprachnotizen/nachholen/laufend.h"
#include "notes/sprachnotizen/nachholen/nachholen.h"
#include "notes/sprachnotizen/protokoll.h"

#include <fmt/format.h>

#include <chrono>
#include <exception>
#include <system_error>

namespace quorvel::sprachnotizen::dienst {

namespace {

namespace fs = std::filesystem;

// Shortest decimal form that keeps one decimal: 0.9, 2.0, 1.23.
std::string zahl(double v) {
  std::string s = fmt::format("{}", v);
  if (s.find_first_of(".en") == std::string::npos) s += ".0";
  return s;
}

std::string zeitzeile(double gesamt_s, const auswerten::Zeiten& z) {
  std::string spuren;
  for (double t : z.erkennung_s) spuren += (spuren.empty() ? "" : ", ") + zahl(t);
  return fmt::format("Auswertung: {:.1f} s gesamt, Erkennung [{}] s je Spur, Titel und Ablage {} s", gesamt_s, spuren,
                     z.ablegen_s ? zahl(*z.ablegen_s) : std::string("-"));
}

double steady_jetzt() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

bool SprachnotizDienst::gehalten(const std::string& name) const {
  std::lock_guard halten(lock_);
  return in_arbeit_.count(name) > 0;
}

void SprachnotizDienst::in_arbeit_entfernen(const std::optional<std::vector<fs::path>>& arbeit) {
  if (!arbeit) return;
  for (const auto& p : *arbeit) in_arbeit_.erase(p.filename().string());
}

void SprachnotizDienst::bei_spuren(const std::vector<std::pair<std::string, std::vector<float>>>& roh) {
  std::vector<auswerten::Spur> spuren;
  for (const auto& [name, audio] : roh) {
    if (!audio.empty()) spuren.push_back({name, audio});
  }
  if (spuren.empty()) {
    lauf_fertig_melden();
    return;
  }
  const auto laufend = laufend_nehmen();
  std::optional<std::vector<fs::path>> arbeit;
  try {
    std::vector<fs::path> gesichert;
    if (laufend && spuren.size() == 1) {
      try {
        gesichert = {laufend->abschliessen(spuren.front().audio)};
      } catch (const std::system_error&) {
        gesichert.clear();
      }
    }
    if (gesichert.empty()) {
      gesichert = nachholen::sichern(unverarbeitet_, spuren,
                                     laufend ? std::optional<std::string>(laufend->iso()) : std::nullopt);
      if (laufend) laufend->verwerfen();
    }
    // Held before the rename, so no catch-up can take what we claim.
    std::vector<std::string> namen;
    for (const auto& p : gesichert) namen.push_back(nachholen::mit_suffix(p.filename().string(), nachholen::IN_ARBEIT));
    {
      std::lock_guard halten(lock_);
      in_arbeit_.insert(namen.begin(), namen.end());
    }
    arbeit = nachholen::in_arbeit_nehmen(gesichert);
    if (!arbeit) {
      {
        std::lock_guard halten(lock_);
        for (const auto& n : namen) in_arbeit_.erase(n);
      }
      melden("hinweis", std::string(NACHGEHOLT_HINWEIS));
      lauf_fertig_melden();
      return;
    }
  } catch (const std::system_error& f) {
    melden("fehler", std::string("Die Aufnahme ließ sich nicht sichern (") + f.what() + "), sie wird trotzdem ausgewertet",
           "Die Aufnahme ließ sich nicht sichern, sie wird trotzdem ausgewertet");
    arbeit.reset();
  }
  bool zu;
  {
    std::lock_guard halten(lock_);
    zu = schliesst_;
    if (!zu) ++arbeiten_;
  }
  const auto freigeben = [&] {
    if (arbeit) nachholen::freigeben(*arbeit);
    std::lock_guard halten(lock_);
    in_arbeit_entfernen(arbeit);
  };
  if (zu) {
    freigeben();
    return;
  }
  const bool gestartet =
      hintergrund_.starten("auswerten", [this, spuren, arbeit](std::stop_token) { auswerten(spuren, arbeit); });
  if (!gestartet) {
    freigeben();
    std::lock_guard halten(lock_);
    --arbeiten_;
    ruhe_.notify_all();
  }
}

void SprachnotizDienst::auswerten(const std::vector<auswerten::Spur>& spuren,
                                  const std::optional<std::vector<fs::path>>& arbeit) {
  const auto abschluss = [&] {
    {
      std::lock_guard halten(lock_);
      --arbeiten_;
      in_arbeit_entfernen(arbeit);
      ruhe_.notify_all();
    }
    lauf_fertig_melden();
  };
  // With the files claimed the note is only late, never lost.
  const auto gescheitert = [&](const std::string& vorne, const std::string& grund) {
    if (arbeit) {
      nachholen::freigeben(*arbeit);
      melden("hinweis", std::string(NACHGEHOLT_HINWEIS));
    } else {
      melden("fehler", vorne + grund + ")", vorne + "…)");
    }
  };
  const std::string nicht_ausgewertet = "Die Aufnahme ließ sich weder auswerten noch sichern (";
  Weg weg = this->weg();
  std::optional<auswerten::Ausgang> a;
  try {
    if (!weg.moeglich()) throw auswerten::AuswertungFehler("Keine Spracherkennung eingerichtet");
    const auto e = einstellungen();
    const auto tg = titelgeber();
    auswerten::Kontext k{*tg, *ablage_, ordner_};
    auswerten::Zeiten zeiten;
    auswerten::SprachnotizOptionen o;
    o.sprache = e->sprache;
    o.drei_hoechste = e->prio_drei_hoechste;
    o.zeiten = &zeiten;
    const double start = steady_jetzt();
    try {
      a = auswerten::sprachnotiz(spuren, weg, k, o);
    } catch (...) {
      protokoll_->schreiben(zeitzeile(steady_jetzt() - start, zeiten));
      throw;
    }
    protokoll_->schreiben(zeitzeile(steady_jetzt() - start, zeiten));
  } catch (const auswerten::AuswertungFehler& f) {
    gescheitert(nicht_ausgewertet, f.what());
  } catch (const ablage::AblageFehler& f) {
    gescheitert(nicht_ausgewertet, f.what());
  } catch (const erkennung::ErkennungFehler& f) {
    gescheitert(nicht_ausgewertet, f.what());
  } catch (const std::system_error& f) {
    gescheitert(nicht_ausgewertet, f.what());
  } catch (const std::exception& f) {
    gescheitert("Interner Fehler bei der Auswertung (", f.what());
  }
  if (!a) {
    abschluss();
    ruhe_pruefen();
    return;
  }
  try {
    const bool leer = std::holds_alternative<auswerten::Leer>(*a);
    if (arbeit) nachholen::weglegen(*arbeit, unverarbeitet_, leer ? nachholen::NICHT_VERSTANDEN : nachholen::ERLEDIGT);
    {
      std::lock_guard halten(lock_);
      letzte_stufe_ = weg.letzte();
    }
    if (weg.letzte() == "klein" && !leer) melden("hinweis", "Mit dem kleinen Modell geschrieben (ungenauer)");
    ausgang_melden(*a);
  } catch (...) {
    abschluss();
    throw;
  }
  abschluss();
  nachholen_anstossen(false);
  ruhe_pruefen();
}

void SprachnotizDienst::lauf_fertig_melden() {
  std::shared_ptr<Laufteile> schliessen;
  {
    std::lock_guard halten(lock_);
    if (lauf_) {
      lauf_->lauf->befehl("fertig");
      if (nur_diktat_ && !an_ && arbeiten_ == 0) {
        schliessen = lauf_;
        lauf_.reset();
        nur_diktat_ = false;
      }
    }
  }
  if (schliessen) {
    // Called on the listening thread too: a run must never be stopped and
    // freed by its own thread, so a job of ours holds the last reference.
    // Once closed there is no run left here to end.
    hintergrund_.starten("hoeren-ende", [t = std::move(schliessen)](std::stop_token) { t->lauf->stoppen(false); });
  }
  zustand_melden();
}

}  // namespace quorvel::sprachnotizen::dienst
